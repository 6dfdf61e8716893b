// The About box: its texts, its link buttons against stand-in URL handlers
// (the desktop's browser cannot run here) and the message box it shows when
// a link cannot be opened.

#include <AppWidgetKit/AboutDialog.h>
#include <AppWidgetKit/AppWidgetKitVersion.h>

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using kv::client::AboutDialog;

namespace {

/// Stands in for the desktop's handlers: records what would have opened.
class UrlCatcher : public QObject {
  Q_OBJECT
public:
  // setUrlHandler finds the slot by its name at run time, so open has to stay a slot that takes
  // one QUrl.
  UrlCatcher() {
    for (const char* scheme : {"file", "http", "https"}) QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  // Registration is process-wide, so it is undone together with the object it points to; later
  // links go to the desktop again.
  ~UrlCatcher() override {
    for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  QList<QUrl> opened;
public slots:
  void open(const QUrl& url) { opened << url; }
};

/// Clicks the button; when a modal box comes up, records its title and
/// message and closes it.
QStringList clickAndCatchBox(QPushButton* button) {
  QStringList box;
  // A modal box blocks inside click() in its own event loop, so the step that closes it has to be
  // queued first; the zero timer then fires within that loop.
  QTimer::singleShot(0, [&box] {
    auto* dialog = QApplication::activeModalWidget();
    // No box leaves the list empty, which is how callers see that none came up.
    if (!dialog) return;
    box << dialog->findChild<QLabel*>("titleLabel")->text() << dialog->findChild<QLabel*>("messageLabel")->text();
    dialog->findChild<QPushButton*>("buttonA")->click();
  });
  button->click();
  // If no box came up, the timer has yet to fire; it runs here while box, captured by reference,
  // still exists.
  QApplication::processEvents();
  return box;
}

} // namespace

TEST(About, Texts) {
  AboutDialog dialog;
  EXPECT_EQ(dialog.findChild<QLabel*>("applicationVersion")->text(), "version 3.2.18.237");
  EXPECT_STREQ(AppWidgetKit::Version::GetDescStringMajorMinorReleaseRevision(), "3.2.18.237");
  EXPECT_EQ(dialog.findChild<QLabel*>("applicationLabel")->text(), "3DAvavi Lumeris");
  EXPECT_EQ(dialog.findChild<QLabel*>("platform")->text(), "x64");
  EXPECT_EQ(dialog.objectName(), "qzResizableDialog");
  EXPECT_EQ(dialog.property("class").toString(), "defaultBack");
  EXPECT_EQ(dialog.styleSheet(), "#qzResizableDialog{border:2px solid #393939;}");
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(dialog.size(), QSize(969, 439));

  auto* copyright = dialog.findChild<QLabel*>("copyrightLabel");
  const QString year = QString::number(QDate::currentDate().year());
  EXPECT_TRUE(copyright->text().contains(year));
  EXPECT_FALSE(copyright->text().contains("%1"));
  const QString before = copyright->text();
  // A second set-up must leave the text alone: the year is already in and no "%1" remains to be
  // filled.
  dialog.initializeWidget();
  EXPECT_EQ(copyright->text(), before);
}

TEST(About, LicenceManualMissing) {
  // The test needs a machine without the manual; where one exists, the missing-manual message
  // cannot be reached, so it stops here.
  ASSERT_FALSE(QFileInfo::exists(AboutDialog::GetThirdPartyManualPath()));
  UrlCatcher catcher;
  AboutDialog dialog;
  const QStringList box = clickAndCatchBox(dialog.findChild<QPushButton*>("thirdPartyButton"));
  EXPECT_EQ(box, (QStringList{"Third Party Licences", "Unable to find third party licences manual."}));
  EXPECT_TRUE(catcher.opened.isEmpty());
}

TEST(About, WebSiteAndClose) {
  {
    // The block ends the catcher's life, and with it the handlers, before the close button is
    // tried.
    UrlCatcher catcher;
    AboutDialog dialog;
    EXPECT_TRUE(clickAndCatchBox(dialog.findChild<QPushButton*>("quorzelButton")).isEmpty());
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(QString::fromLatin1(AboutDialog::kMakerAddress)));
  }
  AboutDialog dialog;
  dialog.show();
  dialog.findChild<QPushButton*>("closeButton")->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

#include "AboutTest.moc"

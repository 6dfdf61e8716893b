/*
 * Drives the modal message box from inside its own event loop and checks what it shows, what it
 * returns and which links it opens. ShowMessage blocks until the box closes, so each test queues a
 * zero-delay timer first; the callback runs once the nested loop turns, finds the dialog through
 * QApplication::activeModalWidget and has to close it, or the call does not return. Child widgets
 * are looked up by object name, so renaming one in the dialog breaks these tests.
 */
#include <qzGlView/qzMessageBox.h>

#include "QzLogCapture.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Snapshot taken before act closes the box, so the caller can check it after ShowMessage has
// returned.
struct Shown {
  bool headerVisible = false;
  QStringList buttons; // visible ones, right to left (A, B, C)
  QStringList classes;
  QString focused;
  Qt::TextFormat format = Qt::AutoText;
  QString windowTitle;
};

// Runs ShowMessage; while the box is up, records what it shows and lets
// act close it.
QMessageBox::StandardButton show(Shown& shown, const QString& title, const QString& message,
                                 QMessageBox::StandardButtons buttons, std::function<void(QDialog*)> act,
                                 const qz::qzMessageBox::tButtonTexts& texts = {},
                                 const qz::qzMessageBox::tButtonTexts& classes = {}) {
  // Queued before the blocking call below. Capturing shown by reference holds because the caller's
  // object outlives that call; act is copied into the closure.
  QTimer::singleShot(0, [&shown, act] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box) return;
    // isVisibleTo ignores whether the box itself is mapped yet and tells only whether the child
    // was hidden within it.
    shown.headerVisible = box->findChild<QWidget*>("headerFrame")->isVisibleTo(box);
    for (const char* name : {"buttonA", "buttonB", "buttonC"}) {
      auto* button = box->findChild<QPushButton*>(name);
      if (!button->isVisibleTo(box)) continue;
      shown.buttons << button->text();
      shown.classes << button->property("class").toString();
    }
    // focusWidget names the child that has or would get the focus, so the result does not depend
    // on the window being active.
    auto* focused = qobject_cast<QPushButton*>(box->focusWidget());
    shown.focused = focused ? focused->text() : QString();
    shown.format = box->findChild<QLabel*>("messageLabel")->textFormat();
    shown.windowTitle = box->windowTitle();
    act(box);
  });
  return qz::qzMessageBox::ShowMessage(title, message, buttons, nullptr, "textButton", false, texts, classes);
}

// Keeps only the pointer, so name must outlive the callback; the callers pass string literals.
std::function<void(QDialog*)> click(const char* name) {
  return [name](QDialog* box) { box->findChild<QPushButton*>(name)->click(); };
}

// Slot A is filled first, and the focus lands on the last slot filled. Cancel precedes Ok, Ok
// precedes No and No precedes Yes, so four flags for three slots give CANCEL, OK, NO and lose Yes.
TEST(MessageBox, ButtonsFillFromTheRightInTheFixedOrder) {
  using B = QMessageBox;
  struct Case {
    const char* name;
    QMessageBox::StandardButtons buttons;
    QStringList shown;
    QString focused;
    const char* clicked;
    QMessageBox::StandardButton result;
  } cases[] = {
      {"yes no", B::Yes | B::No, {"NO", "YES"}, "YES", "buttonB", B::Yes},
      {"ok cancel", B::Ok | B::Cancel, {"CANCEL", "OK"}, "OK", "buttonA", B::Cancel},
      {"save discard cancel", B::Save | B::Discard | B::Cancel, {"CANCEL", "SAVE", "DISCARD"}, "DISCARD", "buttonC",
       B::Discard},
      {"four drop yes", B::Ok | B::Cancel | B::Yes | B::No, {"CANCEL", "OK", "NO"}, "NO", "buttonC", B::No},
      {"none", B::StandardButtons(), {"UNKNOWN"}, "UNKNOWN", "buttonA", B::NoButton},
      // Bits that name no button must not leave a box without one.
      {"no known bit", B::StandardButtons(B::FlagMask), {"UNKNOWN"}, "UNKNOWN", "buttonA", B::NoButton},
      {"restore defaults", B::RestoreDefaults, {"RESTORE DEFAULTS"}, "RESTORE DEFAULTS", "buttonA",
       B::RestoreDefaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shown shown;
    EXPECT_EQ(show(shown, "Question", "Really?", c.buttons, click(c.clicked)), c.result);
    EXPECT_EQ(shown.buttons, c.shown);
    EXPECT_EQ(shown.focused, c.focused);
  }
}

// Cancel is among the buttons here, so NoButton shows that dismissing the box is not reported as a
// click on Cancel. reject() is what QDialog runs for the Escape key.
TEST(MessageBox, ClosingOtherwiseReturnsNoButton) {
  for (const char* how : {"close button", "escape"}) {
    SCOPED_TRACE(how);
    Shown shown;
    const auto result = show(shown, "Title", "Message", QMessageBox::Ok | QMessageBox::Cancel, [how](QDialog* box) {
      if (std::string(how) == "escape")
        box->reject();
      else
        box->findChild<QPushButton*>("closeButton")->click();
    });
    EXPECT_EQ(result, QMessageBox::NoButton);
  }
}

TEST(MessageBox, TitleTextsClassesAndFormat) {
  QCoreApplication::setApplicationName("Viewer");
  Shown titled;
  show(titled, "Save", "Plain message", QMessageBox::Ok | QMessageBox::Cancel, click("buttonA"),
       {{QMessageBox::Ok, "KEEP"}}, {{QMessageBox::Cancel, "dangerButton"}});
  EXPECT_TRUE(titled.headerVisible);
  EXPECT_EQ(titled.windowTitle, "Viewer - Save");
  EXPECT_EQ(titled.buttons, QStringList({"CANCEL", "KEEP"}));
  // Listed from the right: Cancel sits in slot A with its own class, while Ok keeps the default
  // class passed to ShowMessage.
  EXPECT_EQ(titled.classes, QStringList({"dangerButton", "textButton"}));
  EXPECT_EQ(titled.format, Qt::AutoText);

  // The maps held for that call only.
  Shown untitled;
  show(untitled, "", "See <a href=\"https://example.org\">this</a>", QMessageBox::Ok | QMessageBox::Cancel,
       click("buttonA"));
  EXPECT_FALSE(untitled.headerVisible);
  EXPECT_EQ(untitled.buttons, QStringList({"CANCEL", "OK"}));
  EXPECT_EQ(untitled.classes, QStringList({"textButton", "textButton"}));
  EXPECT_EQ(untitled.format, Qt::RichText);
}

TEST(MessageBox, FlashingAParentStillShowsTheBox) {
  QWidget parent;
  parent.show();
  // The second pass asks for a flash with no window to flash; the box must still open and return
  // the button.
  for (QWidget* owner : {&parent, static_cast<QWidget*>(nullptr)}) {
    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        box->findChild<QPushButton*>("buttonA")->click();
    });
    EXPECT_EQ(qz::qzMessageBox::ShowMessage("Done", "Finished", QMessageBox::Ok, owner, QString(), true),
              QMessageBox::Ok);
  }
}

// Stands in for the desktop's browser: the URL handler the test installs.
class LinkCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> opened;
public slots:
  // Invoked by name through the meta-object system, so it has to remain a slot with this exact
  // name.
  void open(const QUrl& url) { opened << url; }
};

TEST(MessageBox, OnlyWebAndMailLinksOpen) {
  LinkCatcher catcher;
  const char* schemes[] = {"http", "https", "mailto", "file", "viewer", "javascript"};
  // The schemes expected to be refused get the handler too, so a link let through by mistake lands
  // in the catcher instead of starting a program.
  for (const char* scheme : schemes) QDesktopServices::setUrlHandler(scheme, &catcher, "open");
  qztest::LogCapture log;
  const QStringList links = {"https://example.org/a", "http://example.org/b", "mailto:someone@example.org",
                             "file:///etc/passwd", "viewer://run?x", "javascript:alert(1)", "FILE:///etc/hosts"};
  Shown shown;
  show(shown, "Links", "<a href=\"https://example.org\">x</a>", QMessageBox::Ok, [&links](QDialog* box) {
    // Invoked in the same thread, so each call finishes before reject() closes the box.
    for (const QString& link : links) QMetaObject::invokeMethod(box, "onLinkActivated", Q_ARG(QString, link));
    box->reject();
  });
  // Unregistered before catcher goes out of scope, as the handler table is global to the process.
  for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
  EXPECT_EQ(catcher.opened, QList<QUrl>({QUrl("https://example.org/a"), QUrl("http://example.org/b"),
                                         QUrl("mailto:someone@example.org")}));
  int refused = 0;
  for (const qztest::CapturedLine& line : log.lines()) refused += line.type == qz::WARNING;
  // The file, viewer and javascript links and the upper-case FILE one: changing the case of a
  // scheme does not get it past the check.
  EXPECT_EQ(refused, 4);
  EXPECT_TRUE(log.has(qz::WARNING, "", "\"file:///etc/passwd\""));
}

} // namespace

#include "MessageBoxTest.moc"

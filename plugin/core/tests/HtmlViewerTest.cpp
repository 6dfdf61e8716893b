#include <QzLogCapture.h>

#include <LumerisPlugin/HtmlViewer.h>
#include <LumerisPlugin/MetadataLinks.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace metadatalinks = kv::client::metadatalinks;
using kv::client::HtmlViewer;

// Receives the links that the desktop would open, for the schemes it is
// registered for, in place of the desktop's own handler.
class LinkRecorder : public QObject {
  Q_OBJECT
public:
  explicit LinkRecorder(const std::vector<QString>& schemes) : mSchemes(schemes) {
    for (const QString& scheme : mSchemes) QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~LinkRecorder() override {
    for (const QString& scheme : mSchemes) QDesktopServices::unsetUrlHandler(scheme);
  }
  QStringList opened;

public slots:
  void open(const QUrl& url) { opened.append(url.toString()); }

private:
  std::vector<QString> mSchemes;
};

// The anchors of the document that `html` makes: (href, text) in order.
std::vector<std::pair<QString, QString>> Anchors(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  std::vector<std::pair<QString, QString>> anchors;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor())
        anchors.emplace_back(it.fragment().charFormat().anchorHref(), it.fragment().text());
  return anchors;
}

TEST(MetadataLinks, markupKeepsTheUrlAndTheTextAsData) {
  struct Case {
    QString url;
    QString text;
    QString href;
  };
  const Case cases[] = {
      {"http://host/a?b=1&c=2", "plain", "http://host/a?b=1&c=2"},
      {"http://host/\" onclick=\"x", "a<b>c</b>", "http://host/%22 onclick=%22x"},
      {"http://host/<i>", "x&amp;y", "http://host/<i>"},
  };
  for (const Case& c : cases) {
    const QString html = metadatalinks::linkHtml(c.url, c.text);
    const auto anchors = Anchors(html);
    ASSERT_EQ(anchors.size(), 1u) << html.toStdString();
    EXPECT_EQ(anchors[0].first, c.href) << html.toStdString();
    EXPECT_EQ(anchors[0].second, c.text) << html.toStdString();
  }
}

TEST(MetadataLinks, opensOnlyTheAllowedSchemes) {
  LinkRecorder recorder({"http", "https", "ftp", "mailto", "javascript", "smb", "data"});
  struct Case {
    const char* link;
    bool opened;
  };
  const Case cases[] = {
      {"http://host/a", true},       {"HTTPS://host/b", true},       {"ftp://host/c", true},
      {"mailto:someone@host", true}, {"javascript:alert(1)", false}, {"smb://host/share", false},
      {"data:text/html,x", false},   {"no scheme at all", false},    {"", false},
  };
  for (const Case& c : cases) {
    qztest::LogCapture log;
    recorder.opened.clear();
    EXPECT_EQ(metadatalinks::openLink(c.link), c.opened) << c.link;
    EXPECT_EQ(recorder.opened.size(), c.opened ? 1 : 0) << c.link;
    EXPECT_EQ(log.has(qz::WARNING, "", "Metadata link not opened"), !c.opened) << c.link;
  }
}

TEST(HtmlViewer, showsTheKeyAndTheText) {
  HtmlViewer viewer;
  viewer.setContent("Notes", "<p>first</p><p>second &lt;b&gt;</p>");
  EXPECT_EQ(viewer.findChild<QLabel*>("metadataKeyLabel")->text(), "Notes");
  EXPECT_EQ(viewer.findChild<QTextBrowser*>("textBrowser")->toPlainText(), "first\nsecond <b>");
  EXPECT_TRUE(viewer.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(viewer.windowTitle(), "HTML Viewer");
  EXPECT_EQ(viewer.property("class").toString(), "defaultBack");
}

TEST(HtmlViewer, bothButtonsEndTheRunRejected) {
  for (const char* name : {"closeButton", "quitButton"}) {
    HtmlViewer viewer;
    viewer.setContent("Key", "<p>x</p>");
    auto* button = viewer.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QTimer::singleShot(0, button, &QPushButton::click);
    EXPECT_EQ(viewer.exec(), QDialog::Rejected) << name;
  }
}

// The text browser never follows a link itself: the allowed schemes go to
// the desktop, the others are logged.
TEST(HtmlViewer, linksGoThroughTheAllowList) {
  LinkRecorder recorder({"https", "javascript"});
  HtmlViewer viewer;
  viewer.setContent("Key", "<a href=\"https://host/x\">x</a> <a href=\"javascript:alert(1)\">y</a>");
  auto* browser = viewer.findChild<QTextBrowser*>("textBrowser");
  EXPECT_FALSE(browser->openExternalLinks());
  EXPECT_FALSE(browser->openLinks());
  qztest::LogCapture log;
  for (const char* link : {"https://host/x", "javascript:alert(1)"})
    QMetaObject::invokeMethod(browser, "anchorClicked", Q_ARG(QUrl, QUrl(link)));
  EXPECT_EQ(recorder.opened, QStringList{"https://host/x"});
  EXPECT_TRUE(log.has(qz::WARNING, "", "'javascript'"));
  EXPECT_EQ(browser->toPlainText(), "x y");
}

} // namespace

#include "HtmlViewerTest.moc"

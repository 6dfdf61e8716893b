/*
 * Checks the HTML dialog through its child widgets: setContent fills a key label and a text
 * browser, either button ends the run, and what the HTML links to or embeds is kept under control.
 * Links are tried by invoking the browser's anchorClicked signal, which needs no mouse position. A
 * LinkRecorder takes the desktop's place and a log capture shows the refusals.
 */
#include "LinkRecorder.h"

#include <QzLogCapture.h>

#include <LumerisPlugin/HtmlViewer.h>

#include <QDesktopServices>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

using kv::client::HtmlViewer;

using lumerisplugintest::LinkRecorder;

TEST(HtmlViewer, showsTheKeyAndTheText) {
  HtmlViewer viewer;
  viewer.setContent("Notes", "<p>first</p><p>second &lt;b&gt;</p>");
  EXPECT_EQ(viewer.findChild<QLabel*>("metadataKeyLabel")->text(), "Notes");
  // The escaped tag comes out as literal text while the real paragraphs become lines.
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
    // exec blocks in its own event loop, so the click is queued first and fires once that loop
    // runs.
    QTimer::singleShot(0, button, &QPushButton::click);
    EXPECT_EQ(viewer.exec(), QDialog::Rejected) << name;
  }
}

// The text browser never follows a link itself: the allowed schemes go to
// the desktop, the others are logged.
TEST(HtmlViewer, linksGoThroughTheAllowList) {
  // Both schemes are recorded, so a javascript link that got through would appear in the opened
  // list.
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
  // The content is unchanged, so neither click made the browser navigate.
  EXPECT_EQ(browser->toPlainText(), "x y");
}

// The text browser shows the value alone: images and style sheets that its
// HTML names are not read from the disk (a huge picture, a device that never
// ends, a private file).
TEST(HtmlViewer, readsNoFileTheHtmlNames) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString picture = dir.filePath("picture.png");
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::red);
  // The picture really exists and can be read, so an invalid resource below means that loading was
  // refused.
  ASSERT_TRUE(image.save(picture));
  const QUrl url = QUrl::fromLocalFile(picture);
  HtmlViewer viewer;
  viewer.setContent("Key", QStringLiteral("<p>x<img src=\"%1\"></p>").arg(url.toString()));
  viewer.show();
  QTextDocument* document = viewer.findChild<QTextBrowser*>("textBrowser")->document();
  EXPECT_FALSE(document->resource(QTextDocument::ImageResource, url).isValid());
  // The same path once more without a scheme, as a plain src attribute would name it.
  EXPECT_FALSE(document->resource(QTextDocument::ImageResource, QUrl(picture)).isValid());
  EXPECT_FALSE(document->resource(QTextDocument::StyleSheetResource, url).isValid());
}

} // namespace


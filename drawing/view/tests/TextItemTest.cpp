#include <Drawing/Text.h>

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <gtest/gtest.h>

#include <memory>

using kv::drawing::view::Text;

namespace {

// Pixel tests use a font that is installed everywhere we build.
QFont testFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSize(12);
  return font;
}

template <class Item> void prepare(Item& item, const QString& html, qreal width) {
  item.setFont(testFont());
  item.setDefaultTextColor(Qt::black);
  item.setTextWidth(width);
  item.setHtml(html);
}

/// The item alone on a scene, drawn into an image of `size` under a zoom.
QImage render(QGraphicsItem& item, QSize size, qreal zoom) {
  QGraphicsScene scene;
  scene.addItem(&item);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  scene.render(&painter, QRectF(QPointF(), QSizeF(size)), QRectF(QPointF(), QSizeF(size) / zoom),
               Qt::IgnoreAspectRatio);
  painter.end();
  scene.removeItem(&item);
  return image;
}

QRect ink(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
  return box;
}

/// The largest difference of one channel between the two images.
int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
  return largest;
}

} // namespace

TEST(TextItem, StartsWithTheSketchFont) {
  Text text;
  EXPECT_EQ(text.font().family(), "Euclid Flex B");
  EXPECT_EQ(text.font().pointSize(), 28);
  EXPECT_EQ(text.textInteractionFlags(), Qt::NoTextInteraction);
  EXPECT_TRUE(text.acceptHoverEvents());
  text.setRichText(false);
  EXPECT_TRUE(text.flags() & QGraphicsItem::ItemIsSelectable);
  text.setRichText(true);
  EXPECT_FALSE(text.flags() & (QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemSendsGeometryChanges));
}

// Rendered at the device's resolution: under a zoom the text is Qt's own
// rendering at that zoom, twice as large at zoom 2, not a magnified image.
TEST(TextItem, RendersAtTheDeviceResolution) {
  const QString html = QStringLiteral("Sketch <b>text</b> wraps at its width");
  for (qreal zoom : {1.0, 2.0}) {
    Text ours;
    QGraphicsTextItem qts;
    prepare(ours, html, 120);
    prepare(qts, html, 120);
    const QImage mine = render(ours, QSize(300, 200), zoom);
    const QImage reference = render(qts, QSize(300, 200), zoom);
    EXPECT_LE(largestDifference(mine, reference), 8) << zoom;
    if (zoom == 2.0) {
      Text once;
      prepare(once, html, 120);
      const QRect single = ink(render(once, QSize(300, 200), 1.0));
      const QRect twice = ink(mine);
      EXPECT_NEAR(twice.width(), 2 * single.width(), 3);
      EXPECT_NEAR(twice.height(), 2 * single.height(), 3);
    }
  }
}

// A text of a stored width of millions renders only what the device
// shows, with the same pixels.
TEST(TextItem, HugeTextRendersTheShownPartOnly) {
  const QString html = QStringLiteral("a wide text");
  Text ours;
  QGraphicsTextItem qts;
  prepare(ours, html, 5000000);
  prepare(qts, html, 5000000);
  const QImage mine = render(ours, QSize(200, 60), 2.0);
  EXPECT_FALSE(ink(mine).isEmpty());
  EXPECT_LE(largestDifference(mine, render(qts, QSize(200, 60), 2.0)), 8);
}

// Stored HTML reaches no file: a picture named by path is neither read
// nor laid out, nor is a style sheet.
TEST(TextItem, StoredHtmlLoadsNoLocalFile) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString picture = folder.filePath("red.png");
  QImage red(64, 64, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(picture));
  const QString html = QStringLiteral("<img src=\"%1\"><img src=\"file://%1\">x").arg(picture);

  QGraphicsTextItem qts;
  prepare(qts, html, 300);
  ASSERT_GE(qts.boundingRect().height(), 64) << "the fixture shows Qt's own loading";

  Text ours;
  prepare(ours, html, 300);
  EXPECT_LT(ours.boundingRect().height(), 64);
  const QImage image = render(ours, QSize(320, 100), 1.0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_NE(image.pixel(x, y), qRgb(255, 0, 0));
  EXPECT_TRUE(ours.document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isNull());
}

TEST(TextItem, EditingFollowsFocus) {
  QGraphicsScene scene;
  Text text;
  scene.addItem(&text);
  QStringList log;
  QObject::connect(&text, &Text::editStart, [&] { log << "start"; });
  QObject::connect(&text, &Text::edited, [&] { log << "edited"; });
  QObject::connect(&text, &Text::editEnd, [&] { log << "end"; });
  text.setPlainText("abc");
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&scene, &activate);
  text.setEditing(true);
  EXPECT_EQ(text.textInteractionFlags(), Qt::TextEditorInteraction);
  EXPECT_TRUE(text.hasFocus());
  EXPECT_EQ(text.textCursor().position(), 3);
  text.textCursor().insertText("d");
  text.clearFocus();
  text.setEditing(false);
  text.setPlainText("no longer edited");
  EXPECT_EQ(log, (QStringList{"start", "edited", "end"}));
  EXPECT_EQ(text.textInteractionFlags(), Qt::NoTextInteraction);
  scene.removeItem(&text);
}

// Stored HTML nested deep or many paragraphs wide lays out and paints
// without running out of stack (Qt lays out nested tables recursively)
// or minutes (it styles each element over all its ancestors).
TEST(TextItem, DeepAndWideHtml) {
  const struct {
    const char* name;
    QString html;
  } cases[] = {{"100,000 nested spans", QString("<span>").repeated(100000) + "x"},
               {"20,000 paragraphs", QString("<p>x</p>").repeated(20000)},
               {"10,000 nested lists", QString("<ul><li>").repeated(10000) + "x"},
               {"10,000 nested quotes", QString("<blockquote><div>").repeated(10000) + "x"},
               {"10,000 nested tables", QString("<table><tr><td>").repeated(10000) + "x"},
               {"40 nested tables", QString("<table><tr><td>").repeated(40) + "x"},
               // Qt ignores a closing tag that names no open element.
               {"3,000 nested tables between stray closing tags",
                QString("<table></x><tr></x><td></x>").repeated(3000) + "x"},
               {"100,000 nested spans between stray closing tags", QString("<span></x>").repeated(100000) + "x"},
               // Qt matches every rule for each element over its ancestors.
               {"1,000 style rules over 250 nested spans",
                "<style>" + QString("span{color:red}\n").repeated(1000) + "</style>" +
                    QString("<span>").repeated(250) + "x"},
               {"20,000 style rules over 2,500 spans",
                "<style>" + QString("span span{color:red}\n").repeated(20000) + "</style>" +
                    QString("<span>x</span>").repeated(2500)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Text text;
    prepare(text, c.html, 200);
    render(text, QSize(100, 100), 1.0);
    EXPECT_TRUE(text.toPlainText().contains("x"));
  }
  // Within the limit, tables stay tables.
  Text tables;
  tables.setHtml(QString("<table><tr><td>").repeated(Text::kMaxTableNesting) + "<br/><img src=\"a\"/>x" +
                 QString("</td></tr></table>").repeated(Text::kMaxTableNesting) + "<table><tr><td>y");
  EXPECT_EQ(tables.document()->rootFrame()->childFrames().size(), 2);
  // Too much style work shows as plain text.
  Text styled;
  styled.setHtml("<style>" + QString("span{color:red}\n").repeated(1000) + "</style>" +
                 QString("<span>").repeated(250) + "x");
  EXPECT_FALSE(styled.document()->toHtml().contains("#ff0000")) << "shown as plain text";
  // Qt's own HTML, with its style sheet, stays rich text.
  Text ownHtml;
  QTextDocument written;
  written.setHtml(QString("<p><b>x</b></p>").repeated(5000));
  ownHtml.setHtml(written.toHtml());
  EXPECT_TRUE(ownHtml.document()->toHtml().contains("font-weight")) << "shown as rich text";
  // A closing tag also closes the elements left open inside it.
  Text bold;
  bold.setHtml(QString("<span><b>x</span>").repeated(2 * Text::kMaxNesting));
  EXPECT_TRUE(bold.document()->toHtml().contains("font-weight")) << "shown as rich text";
}

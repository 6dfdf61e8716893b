// The rows' label keeps its text's layout between paints: whatever it draws
// itself must be what a QLabel of the same settings draws, pixel for pixel,
// and what it leaves to QLabel stays QLabel's.
#include "RowTextLabel.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The same opaque background for each image, so the soft edges of the letters blend alike.
// DrawChildren alone leaves the widget's window background out.
QImage Render(QLabel& label) {
  QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(30, 40, 50));
  label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

/// Both labels given the same settings, rendered twice (the second paint
/// takes the kept layout).
void ExpectSamePixels(const char* what, const std::function<void(QLabel&)>& setUp) {
  // Declared before the labels, which are its children: locals are destroyed in reverse order, so
  // the labels leave their parent before it goes and are not deleted twice.
  QWidget window;
  // Set on the parent, so that both labels take colour and size from the same rule.
  window.setStyleSheet(QStringLiteral("QLabel { color: rgb(138, 169, 255); font-size: 11pt; }"));
  QLabel plain(&window);
  kv::client::RowTextLabel row(&window);
  for (QLabel* label : {&plain, static_cast<QLabel*>(&row)}) {
    label->resize(240, 32);
    // Comes before setUp, so that a case can replace it, as "selectable" does.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setUp(*label);
    // The labels are not shown before they are rendered, so the style sheet is applied here by
    // hand.
    label->ensurePolished();
  }
  // The plain label is painted once and is the measure for both paints of the row label.
  const QImage expected = Render(plain);
  EXPECT_TRUE(Render(row) == expected) << what;
  EXPECT_TRUE(Render(row) == expected) << what << ", painted again";
}

// The cases above the remark on QLabel's own paths are those the row label draws itself; for the
// others it must hand over, and the pixels have to match all the same. A case sets up a plain
// QLabel and a row label alike, so it uses only what QLabel offers.
TEST(RowTextLabel, PaintsAsAQLabel) {
  struct Case {
    const char* what;
    std::function<void(QLabel&)> setUp;
  };
  const Case cases[] = {
      {"plain text", [](QLabel& l) { l.setText(QStringLiteral("Value of attribute 12")); }},
      {"automatic format", [](QLabel& l) { l.setTextFormat(Qt::AutoText); l.setText(QStringLiteral("Key")); }},
      {"accents and a wide character",
       [](QLabel& l) { l.setText(QString::fromUtf8("caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 x")); }},
      {"top", [](QLabel& l) { l.setAlignment(Qt::AlignLeft | Qt::AlignTop); l.setText(QStringLiteral("Top")); }},
      {"bottom", [](QLabel& l) { l.setAlignment(Qt::AlignLeft | Qt::AlignBottom); l.setText(QStringLiteral("Low")); }},
      {"margin", [](QLabel& l) { l.setMargin(4); l.setText(QStringLiteral("Inset")); }},
      {"italic", [](QLabel& l) { l.setStyleSheet(QStringLiteral("font-style: italic;")); l.setText(QStringLiteral("Null")); }},
      {"trailing blanks", [](QLabel& l) { l.setText(QStringLiteral("a   ")); }},
      {"longer than the label", [](QLabel& l) { l.setText(QString(200, QLatin1Char('w'))); }},
      // QLabel's own paths.
      {"right to left", [](QLabel& l) { l.setText(QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d")); }},
      {"centred", [](QLabel& l) { l.setAlignment(Qt::AlignCenter); l.setText(QStringLiteral("Mid")); }},
      {"rich text", [](QLabel& l) { l.setTextFormat(Qt::AutoText); l.setText(QStringLiteral("<b>bold</b> text")); }},
      {"a link", [](QLabel& l) { l.setTextFormat(Qt::RichText); l.setText(QStringLiteral("<a href=\"x\">go</a>")); }},
      {"selectable", [](QLabel& l) {
         // Replaces the link-only interaction that ExpectSamePixels has set.
         l.setTextInteractionFlags(Qt::TextSelectableByMouse);
         l.setText(QStringLiteral("Select me"));
       }},
      {"two lines", [](QLabel& l) { l.setText(QStringLiteral("one\ntwo")); }},
      {"a tab", [](QLabel& l) { l.setText(QStringLiteral("a\tb")); }},
      {"disabled", [](QLabel& l) { l.setEnabled(false); l.setText(QStringLiteral("Off")); }},
      {"framed", [](QLabel& l) { l.setFrameStyle(QFrame::Box); l.setText(QStringLiteral("Box")); }},
      {"word wrap", [](QLabel& l) { l.setWordWrap(true); l.setText(QString(60, QLatin1Char('v')) + " w"); }},
      {"empty", [](QLabel& l) { l.setText(QString()); }},
  };
  for (const Case& c : cases) ExpectSamePixels(c.what, c.setUp);
}

// A changed text, font or alignment is laid out again.
TEST(RowTextLabel, ChangesAreLaidOutAgain) {
  ExpectSamePixels("text changed", [](QLabel& l) {
    l.setText(QStringLiteral("first"));
    // Painting inside the set-up gives the row label a layout of "first" to keep. Without this
    // paint there would be nothing outdated for the change to replace.
    Render(l);
    l.setText(QStringLiteral("second"));
  });
  ExpectSamePixels("font changed", [](QLabel& l) {
    l.setText(QStringLiteral("sized"));
    // As above, the paint comes before the change, so the layout kept is that of the old font.
    Render(l);
    QFont font = l.font();
    font.setPointSize(18);
    l.setFont(font);
  });
}

} // namespace

// Outside texts as Qt shows them through the helper: what a tool tip or a
// toast reads, and a label's format.

#include <AppWidgetKit/PlainText.h>

#include <QLabel>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// What the user reads of a text given to a place that guesses the format.
QString Read(const QString& shown) {
  if (!Qt::mightBeRichText(shown)) return shown;
  QTextDocument document;
  document.setHtml(shown);
  return document.toPlainText();
}

TEST(PlainText, AutoFormatReadsAsWritten) {
  const char* const texts[] = {
      "plain",
      "<b>bold</b> & co",
      "<img src=\"/dev/zero\">",
      "<p>two  spaces</p>\nand a second line",
      "first line\n<i>markup on the second</i>",
      "",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const QString outside = QString::fromUtf8(text);
    const QString shown = kv::client::plaintext::forAutoFormat(outside);
    EXPECT_EQ(Read(shown), outside);
    // Nothing that names a resource survives as markup.
    EXPECT_FALSE(Qt::mightBeRichText(shown) && shown.contains(QStringLiteral("<img")));
  }
  // A text Qt reads as plain comes back unchanged.
  EXPECT_EQ(kv::client::plaintext::forAutoFormat(QStringLiteral("a < b")), QStringLiteral("a < b"));
}

TEST(PlainText, ALabelShowsTheTextAsItStands) {
  QLabel label;
  label.setTextFormat(Qt::RichText);
  kv::client::plaintext::setLabelText(label, QStringLiteral("<b>x</b>"));
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  EXPECT_EQ(label.text(), QStringLiteral("<b>x</b>"));
}

} // namespace

// How metadata values read in the identity card: the display text and kind
// of each value type, and the links built from metadata and opened from it.
#include "LinkRecorder.h"

#include <QzLogCapture.h>

#include <LumerisPlugin/MetadataLinks.h>
#include <LumerisPlugin/MetadataValueText.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QDesktopServices>
#include <QObject>
#include <QTextBlock>
#include <QThread>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using kv::client::MetadataValueType;

// One value with the text and type expected for it; what names the case in a failure message.
struct ValueCase {
  const char* what;
  QVariant value;
  QString text;
  MetadataValueType type;
};

TEST(MetadataValueText, eachValueTypeHasItsTextAndKind) {
  // Doubles keep six significant digits, so 1234567.0 reads 1.23457e+06. The largest unsigned
  // 64-bit number must pass through neither a signed integer nor a double. Markup counts as HTML
  // only in some forms: a line break or a table does, bold alone does not, nor does a tag after
  // the first line.
  const ValueCase cases[] = {
      {"null", QVariant(), "null", kv::client::MVT_Null},
      {"map", QVariantMap{{"a", 1}}, "", kv::client::MVT_Default},
      {"list", QVariantList{1, "a", QVariant()}, "[1,a,null]", kv::client::MVT_Default},
      {"empty list", QVariantList{}, "[]", kv::client::MVT_Default},
      {"nested lists", QVariantList{QVariantList{}, QVariantList{1, QVariantList{2}}, 3}, "[[],[1,[2]],3]",
       kv::client::MVT_Default},
      {"string list", QStringList{"a", "b"}, "a, b", kv::client::MVT_Default},
      {"double sum", 0.1 + 0.2, "0.3", kv::client::MVT_Default},
      {"large double", 1234567.0, "1.23457e+06", kv::client::MVT_Default},
      {"true", true, "true", kv::client::MVT_Default},
      {"64-bit", qulonglong(18446744073709551615ull), "18446744073709551615", kv::client::MVT_Default},
      {"negative", qlonglong(-5), "-5", kv::client::MVT_Default},
      {"url", QUrl("http://h/a b"), "http://h/a b", kv::client::MVT_Default},
      {"date", QDate(2024, 3, 1), QDate(2024, 3, 1).toString(Qt::TextDate), kv::client::MVT_Default},
      {"line break", "a<br>b", "a\nb", kv::client::MVT_Html},
      {"table", "<table><tr><td>x</td></tr></table>", "\nx\n", kv::client::MVT_Html},
      {"bold only", "<b>x</b>", "<b>x</b>", kv::client::MVT_Default},
      {"a tag past the first line", "one\n<br>two", "one\n<br>two", kv::client::MVT_Default},
      {"plain", "a < b", "a < b", kv::client::MVT_Default},
  };
  for (const ValueCase& c : cases) {
    // Old content must be replaced, not kept or appended to: the map case expects an empty text.
    QString text = "stale";
    // Starts as Html so that a Default or Null case passes only if the function really writes the
    // type.
    MetadataValueType type = kv::client::MVT_Html;
    kv::client::metadataValueToText(c.value, text, type);
    EXPECT_EQ(text.toStdString(), c.text.toStdString()) << c.what;
    EXPECT_EQ(type, c.type) << c.what;
    // The type asked for on its own has to agree with the one delivered along with the text.
    MetadataValueType alone = kv::client::MVT_Html;
    kv::client::getMetadataValueType(c.value, alone);
    EXPECT_EQ(alone, c.type) << c.what;
  }
  EXPECT_EQ(kv::client::getMetadataValueClass(kv::client::MVT_Null), "null");
  EXPECT_EQ(kv::client::getMetadataValueClass(kv::client::MVT_Html), "html");
  EXPECT_EQ(kv::client::getMetadataValueClass(static_cast<MetadataValueType>(7)), "");
}

TEST(MetadataValueText, aDeeplyNestedListIsWrittenWithinASmallStack) {
  QVariant value = QVariantList{};
  // Each pass wraps the previous value in one more list, giving 20,001 lists with the empty one at
  // the centre.
  for (int i = 0; i < 20000; ++i) value = QVariantList{value};
  QString text;
  // 256 KiB: a walk that recursed per level would need several times that.
  QThread* thread = QThread::create([&] {
    MetadataValueType type = kv::client::MVT_Null;
    kv::client::metadataValueToText(value, text, type);
  });
  // The stack size only takes effect if it is set before the thread starts.
  thread->setStackSize(256 * 1024);
  thread->start();
  // The wait is bounded so a hang fails the test, and it orders the thread's writing of text
  // before the reads below.
  ASSERT_TRUE(thread->wait(60000));
  // QThread::create leaves the thread object to its caller, and it may be deleted only once it has
  // finished.
  delete thread;
  // One opening and one closing bracket per list and nothing between them: 40,002 characters.
  EXPECT_EQ(text.size(), 2 * 20001);
  EXPECT_TRUE(text.startsWith("[[[") && text.endsWith("]]]"));
}

// A long markup value is loaded up to a head (its 512th tag or 16,384th
// character) and the cut shows as an ellipsis; a value within both is
// loaded whole, and a cut never splits a surrogate pair.
TEST(MetadataValueText, aLongMarkupValueShowsTheTextOfItsHead) {
  struct Case {
    const char* what;
    QString value;
    // -1 skips the check, for nested lists whose line count is not fixed here.
    int lines;    // of the text
    bool cut;
  };
  QString wide = QStringLiteral("<div>");
  // The div is the first tag, so the 512th is the 511th line break: 511 lines of text plus the one
  // holding the ellipsis make 512.
  for (int i = 0; i < 20000; ++i) wide += QStringLiteral("a<br>");
  QString nested = QStringLiteral("<div>");
  for (int i = 0; i < 16000; ++i) nested += QStringLiteral("<ol><li>");
  QString within = QStringLiteral("<div>");
  // Stays under both limits with 501 tags and 2,505 characters; its 500 breaks give 501 lines and
  // no ellipsis.
  for (int i = 0; i < 500; ++i) within += QStringLiteral("a<br>");
  // The character limit falls between the halves of a pair.
  QString pairs = QStringLiteral("<br>") + QString(16379, QLatin1Char('b'));
  for (int i = 0; i < 10; ++i) pairs += QString::fromUcs4(U"\U0001F600");
  const Case cases[] = {
      {"20,000 lines", wide, 512, true},
      {"16,000 nested lists", nested, -1, true},
      {"500 lines", within, 501, false},
      {"a surrogate pair at the limit", pairs, 2, true},
  };
  for (const Case& c : cases) {
    QString text;
    MetadataValueType type = kv::client::MVT_Default;
    kv::client::metadataValueToText(QVariant(c.value), text, type);
    EXPECT_EQ(type, kv::client::MVT_Html) << c.what;
    // U+2026 is the ellipsis; it has to be absent when nothing was cut.
    EXPECT_EQ(text.endsWith(QChar(0x2026)), c.cut) << c.what;
    if (c.lines >= 0) EXPECT_EQ(text.count(QLatin1Char('\n')) + 1, c.lines) << c.what;
    // Every high surrogate needs a low one after it and every low one a high one before it, so a
    // half left at the cut is found wherever it stands.
    for (int i = 0; i < text.size(); ++i) {
      const QChar unit = text.at(i);
      const bool paired = unit.isHighSurrogate() ? i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                                                 : !unit.isLowSurrogate() || (i > 0 && text.at(i - 1).isHighSurrogate());
      ASSERT_TRUE(paired) << c.what << " at " << i;
    }
  }
}

// Metadata HTML comes from the script: the files it names (a style sheet
// here, which would keep the blanks; a device such as /dev/zero would never
// end) are not read while its text is made.
TEST(MetadataValueText, theTextOfHtmlReadsNoFileItNames) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile sheet(dir.filePath("pre.css"));
  ASSERT_TRUE(sheet.open(QFile::WriteOnly));
  // If this rule were applied, the three blanks between a and b would survive in the text.
  sheet.write("p { white-space: pre; }");
  // Closing flushes the rule to disk, so a loader that did follow the link would find it.
  sheet.close();
  const QString value = QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"></head>"
                                           "<body><p>a   b<br>c</p></body></html>")
                            .arg(QUrl::fromLocalFile(sheet.fileName()).toString());
  QString text;
  MetadataValueType type = kv::client::MVT_Default;
  kv::client::metadataValueToText(QVariant(value), text, type);
  EXPECT_EQ(type, kv::client::MVT_Html);
  // The blanks collapse to one, as in HTML without the style sheet, while the br still gives a
  // line break.
  EXPECT_EQ(text.toStdString(), "a b\nc");
}

/// The target and the text of the only anchor of a link's markup, as a
/// label reads them.
std::pair<QString, QString> Anchor(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  // A fragment is a run of one character format, and the first one in an anchor is returned. If
  // the b tags of a link's text were taken as markup, the run would end at "a" and the comparison
  // would fail.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor())
        return {it.fragment().charFormat().anchorHref(), it.fragment().text()};
  // Markup without an anchor gives two empty strings, which match none of the expected links.
  return {};
}

TEST(MetadataLinks, theTargetAndTheTextCannotBreakOutOfTheLink) {
  struct Case {
    QString url;
    QString text;
    QString href;
  };
  // The expected values are what a reader gets back: escaped ampersands and angle brackets return
  // unchanged, but a quote stays %22, which keeps the onclick inside the target instead of making
  // it an attribute.
  const Case cases[] = {
      {"http://h/p?a=1&b=2", "a<b>c</b>", "http://h/p?a=1&b=2"},
      {"http://h/\" onclick=\"x", "<img src=x>", "http://h/%22 onclick=%22x"},
      {"file:///tmp/a<b>.txt", "x & y", "file:///tmp/a<b>.txt"},
  };
  for (const Case& c : cases) {
    const QString html = kv::client::metadatalinks::linkHtml(c.url, c.text);
    const auto [href, text] = Anchor(html);
    EXPECT_EQ(href.toStdString(), c.href.toStdString()) << html.toStdString();
    EXPECT_EQ(text.toStdString(), c.text.toStdString()) << html.toStdString();
  }
}

TEST(MetadataLinks, onlyWebMailAndFileLinksAreOpened) {
  // Refused schemes are listed as well, so that opening one of them would show up in the record.
  lumerisplugintest::LinkRecorder recorder({"http", "https", "ftp", "mailto", "file", "javascript", "smb", "data"});
  qztest::LogCapture log;
  // The upper-case HTTPS must be accepted, as schemes ignore case; a relative path has no scheme
  // and is refused.
  const struct {
    const char* link;
    bool opens;
  } cases[] = {
      {"http://h/a", true},          {"HTTPS://h/a", true},     {"ftp://h/f", true},
      {"mailto:a@b.c", true},        {"file:///tmp/x", true},   {"javascript:alert(1)", false},
      {"smb://share/x", false},      {"data:text/html,x", false}, {"relative/path", false},
  };
  for (const auto& c : cases) {
    // Cleared for each link, so the size below counts this one alone.
    recorder.opened.clear();
    // The returned flag and the recorded opening are checked separately, since a caller relying on
    // the flag needs the two to agree.
    EXPECT_EQ(kv::client::metadatalinks::openLink(c.link), c.opens) << c.link;
    EXPECT_EQ(recorder.opened.size(), c.opens ? 1 : 0) << c.link;
  }
  EXPECT_TRUE(log.has(qz::WARNING, "", "'javascript'"));
}

} // namespace


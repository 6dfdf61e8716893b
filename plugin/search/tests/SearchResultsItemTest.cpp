/*
 * Checks the row of a search result list: the HTML built from matched fragments, and the label,
 * tool tip, counter, warning and icons the widget shows. The highlight tests compare complete
 * strings from the static BuildHighlightsHtml, so no widget is needed. The other tests create a
 * row, fill it through setData or setInstanceCounts, and look up its child labels by object name.
 * Renaming a child object therefore fails these tests even when the row looks the same. Where text
 * width matters, the row is first given a fixed size and the label is refreshed before it is read.
 */
#include <LumerisPlugin/SearchResultsItem.h>

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QTextDocumentFragment>

namespace {

using kv::client::SearchResultsItem;

// These templates are compared character for character with the output, so any change to the
// generated markup has to be repeated here.
const QString cTitle = QStringLiteral("<div><span style=\"font-weight: bold;\">%1</span></div>");
const QString cLine = QStringLiteral("<div><span>&nbsp;&nbsp;%1</span></div>");
const QString cMore = QStringLiteral("<div><span>&nbsp;&nbsp;...</span></div>");
// Stands for the opening match marker only; the closing </h> passes through unchanged.
const QString cMarked = QStringLiteral("<h style=\"color:#297FB8;font-weight: bold;\">");

// A title is what follows "metadata." once the index suffixes are cut, stacked ones too:
// "metadata.Part._lc_unigram._lc_trigram" gives "Part". The prefix is case-sensitive, and a field
// of neither known form yields an empty string, without title or lines.
TEST(SearchResultsItem, FieldTitles) {
  const struct {
    const char* field;
    QString html;
  } cases[] = {
      {"metadata.Name._lc_trigram", cTitle.arg("Name") + cLine.arg("x")},
      {"metadata.Part._lc_unigram._lc_trigram", cTitle.arg("Part") + cLine.arg("x")},
      {"attribute_all_strings", cTitle.arg("full text search") + cLine.arg("x")},
      {"attribute_all_strings._lc_unigram", cTitle.arg("full text search") + cLine.arg("x")},
      {"Metadata.Name", QString()},
      {"id", QString()},
      {"metadata.A<b>", cTitle.arg("A&lt;b&gt;") + cLine.arg("x")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SearchResultsItem::BuildHighlightsHtml({{QString::fromLatin1(c.field), {"x"}}}), c.html) << c.field;
}

TEST(SearchResultsItem, AtMostThreeFragmentsThenAnEllipsis) {
  // The limit of three runs across fields: a1, a2 and b1 use it up, so b2 becomes the ellipsis.
  const SearchResultsItem::tHighlights two = {{"metadata.A", {"a1", "a2"}}, {"metadata.B", {"b1", "b2"}}};
  EXPECT_EQ(SearchResultsItem::BuildHighlightsHtml(two),
            cTitle.arg("A") + cLine.arg("a1") + cLine.arg("a2") + cTitle.arg("B") + cLine.arg("b1") + cMore);

  // A repeated fragment counts once in its field, once more in another; a
  // skipped field counts nothing.
  const SearchResultsItem::tHighlights repeated = {
      {"metadata.A", {"x", "x"}}, {"metadata.B", {"x"}}, {"other", {"y", "z"}}};
  // Two lines are shown here. If y and z of the skipped field counted, the total would be four and
  // an ellipsis would follow.
  EXPECT_EQ(SearchResultsItem::BuildHighlightsHtml(repeated),
            cTitle.arg("A") + cLine.arg("x") + cTitle.arg("B") + cLine.arg("x"));

  // A fourth field after three shown fragments writes no title.
  const SearchResultsItem::tHighlights full = {{"metadata.A", {"a1", "a2", "a3"}}, {"metadata.B", {"b1"}}};
  EXPECT_EQ(SearchResultsItem::BuildHighlightsHtml(full),
            cTitle.arg("A") + cLine.arg("a1") + cLine.arg("a2") + cLine.arg("a3") + cMore);
}

TEST(SearchResultsItem, FragmentsShowAsTextButForTheMatchMarkers) {
  // Only the h markers keep their meaning. Other tags and the bare ampersand come from stored text
  // and must arrive escaped, or the label would render them.
  const QString html = SearchResultsItem::BuildHighlightsHtml(
      {{"metadata.Note", {"<img src=x> and <h>bolt</h> & <b>nut</b>"}}});
  EXPECT_EQ(html, cTitle.arg("Note") +
                      cLine.arg("&lt;img src=x&gt; and " + cMarked + "bolt</h> &amp; &lt;b&gt;nut&lt;/b&gt;"));
}

TEST(SearchResultsItem, LabelToolTipJoinsTheElidedLabelAndTheMatches) {
  SearchResultsItem row;
  // The fixed width forces eliding: 203 characters of the long label cannot fit into 200 pixels.
  row.resize(200, 36);
  auto* label = row.findChild<QLabel*>("resultLabel");
  ASSERT_NE(label, nullptr);
  // The leading tag shows whether the tool tip escapes the label: unescaped, it would vanish when
  // the HTML is read back as plain text.
  const QString longLabel = QStringLiteral("<i>") + QString(200, QLatin1Char('w'));

  row.setData(QStringLiteral("short"), QStringLiteral("literal"), kv::tPartId(7, kv::BuildSource), {}, true, false);
  row.show();
  EXPECT_EQ(row.getDisplayedText(), QStringLiteral("short"));
  EXPECT_TRUE(label->toolTip().isEmpty()) << "neither elided nor matched";

  row.setData(longLabel, QString(), kv::tPartId(7, kv::BuildSource), {}, true, false);
  row.refreshLabel();
  EXPECT_NE(row.getDisplayedText(), longLabel);
  EXPECT_EQ(QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText(), longLabel) << "the elided label alone";

  row.setData(longLabel, QString(), kv::tPartId(7, kv::BuildSource), {{"metadata.A", {"<h>w</h>"}}}, true, false);
  row.refreshLabel();
  EXPECT_EQ(label->toolTip(), QStringLiteral("<div>&lt;i&gt;") + QString(200, QLatin1Char('w')) +
                                  QStringLiteral("<div>") + row.getHighlightsHtml());
  // Eliding touches the displayed text only; the row still hands out the full label.
  EXPECT_EQ(row.getLabel(), longLabel);
  EXPECT_EQ(row.getPartId(), kv::tPartId(7, kv::BuildSource));
}

TEST(SearchResultsItem, LabelsShowAsText) {
  // Labels are other users' metadata or the user's own queries: markup in
  // them is text, in the row and in its tool tip.
  const QString markup[] = {QStringLiteral("<b></b>"), QStringLiteral("<img src=x>"), QStringLiteral("&lt;h&gt;")};
  for (const QString& text : markup) {
    for (const bool elided : {false, true}) {
      SearchResultsItem row;
      row.resize(200, 36);
      auto* label = row.findChild<QLabel*>("resultLabel");
      ASSERT_NE(label, nullptr);
      const QString full = elided ? text + QString(200, QLatin1Char('w')) : text;
      // The elided flag is also passed as the last argument, which shows the history icon, so the
      // long labels are tested in a row that has this icon too.
      row.setData(full, QString(), kv::tPartId(7, kv::BuildSource), {}, true, elided);
      row.show();
      row.refreshLabel();
      const QString shown = row.getDisplayedText();
      // Rich text layout would swallow the markup: "<b></b>" would take almost no width, and
      // "&lt;h&gt;" would shrink from nine characters to three. A size hint at least as wide as
      // the literal characters rules that out.
      EXPECT_GE(label->sizeHint().width(), QFontMetrics(label->font()).horizontalAdvance(shown.left(text.size())))
          << "laid out as text: " << text.toStdString();
      if (elided) {
        EXPECT_EQ(QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText(), full) << text.toStdString();
      } else {
        EXPECT_TRUE(label->toolTip().isEmpty());
      }
    }
  }
}

TEST(SearchResultsItem, InstanceCountsAndWarning) {
  // A negative count means unknown and hides the counter, while 0 is a result and shows "0". The
  // warning needs a positive notDisplayable or tooMany; when both hold, the two messages are
  // joined by a newline in that order.
  const struct {
    int located, notDisplayable;
    bool tooMany;
    const char* counter; // null: hidden
    const char* warning; // null: hidden
  } cases[] = {
      {0, 2, true, "0", "2 instance(s) not displayable\ntoo many instances, display of closest results is disabled"},
      {-1, -1, false, nullptr, nullptr},
      {12, 0, false, "12", nullptr},
      {40000, 0, true, "40000", "too many instances, display of closest results is disabled"},
      {-1, 3, false, nullptr, "3 instance(s) not displayable"},
  };
  SearchResultsItem row;
  row.show();
  auto* counter = row.findChild<QLabel*>("highlightCounterLabel");
  auto* warning = row.findChild<QLabel*>("mWarningLabel");
  ASSERT_TRUE(counter && warning);
  EXPECT_TRUE(counter->isHidden() && warning->isHidden()) << "until counts arrive";
  for (const auto& c : cases) {
    row.setInstanceCounts(9, 9, true); // whatever came before goes
    row.setInstanceCounts(c.located, c.notDisplayable, c.tooMany);
    // isHidden reports the label's own state, whether or not its parents are on screen.
    EXPECT_EQ(!counter->isHidden(), c.counter != nullptr) << c.located;
    if (c.counter) {
      EXPECT_EQ(counter->text(), QString::fromLatin1(c.counter));
    }
    EXPECT_EQ(!warning->isHidden(), c.warning != nullptr) << c.located;
    if (c.warning) {
      EXPECT_EQ(warning->toolTip(), QString::fromLatin1(c.warning));
    }
  }
}

TEST(SearchResultsItem, RowKindsShowTheirIcons) {
  SearchResultsItem row;
  // The row must be shown first, because isVisible is false for a child of a hidden parent.
  row.show();
  auto* history = row.findChild<QLabel*>("icon");
  auto* hidden = row.findChild<QLabel*>("visibilityIcon");
  ASSERT_TRUE(history && hidden);
  // The last two arguments drive the icons independently: the final one shows the history icon,
  // and the one before it, when false, shows the visibility icon.
  row.setData("bolt", QString(), kv::tPartId(), {}, true, true);
  EXPECT_TRUE(history->isVisible());
  EXPECT_FALSE(hidden->isVisible());
  row.setData("bolt", "bolt", kv::tPartId(3, kv::BuildSource), {}, false, false);
  EXPECT_FALSE(history->isVisible());
  EXPECT_TRUE(hidden->isVisible()) << "outside the filter context";

  EXPECT_FALSE(row.isSelected());
  row.setSelected(true);
  EXPECT_TRUE(row.isSelected());
  row.setSelected(false);
  EXPECT_FALSE(row.isSelected());
}

} // namespace

// Highlight fragments and field names are other users' metadata: whatever
// they hold, the row's tool tip keeps them as text, and only the search
// engine's "<h>" markers become markup. Each input line is a field name
// followed by its fragments, tab-separated; the first fragment is then cut
// at every length, so that markers are also met broken in two.
#include <LumerisPlugin/SearchResultsItem.h>

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using kv::client::SearchResultsItem;

// The builder's own elements; after they are taken out no markup is left.
const char* const cMarkup[] = {
    "<div><span style=\"font-weight: bold;\">", "<h style=\"color:#297FB8;font-weight: bold;\">",
    "<div><span>", "</span></div>", "</h>",
};

void Check(const SearchResultsItem::tHighlights& highlights) {
  QString html = SearchResultsItem::BuildHighlightsHtml(highlights);
  for (const char* element : cMarkup) html.remove(QString::fromLatin1(element));
  if (html.contains(QLatin1Char('<')) || html.contains(QLatin1Char('>'))) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 12)) return 0;
  const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
  SearchResultsItem::tHighlights highlights;
  for (const QString& line : input.split(QLatin1Char('\n'))) {
    QStringList fields = line.split(QLatin1Char('\t'));
    const QString name = fields.takeFirst();
    highlights[name] += fields;
  }
  Check(highlights);

  const QString first = highlights.empty() || highlights.begin()->second.isEmpty()
                            ? input
                            : highlights.begin()->second.first();
  const QString fragment = QStringLiteral("<h>") + first + QStringLiteral("</h> <h>x</h>");
  for (int length = 0; length <= fragment.size(); ++length)
    Check({{QStringLiteral("metadata.Name"), {fragment.left(length)}},
           {QStringLiteral("attribute_all_strings"), {fragment.mid(length), fragment.left(length)}}});
  return 0;
}

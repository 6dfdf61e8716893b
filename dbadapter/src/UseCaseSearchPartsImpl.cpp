/*
 * Runs a text search over parts. prepare translates the user's query twice, once to search and
 * once to highlight, and packs the highlight request and the idcard filters into option strings.
 * buildStatement binds these to the session's search function. readResult then turns each row into
 * either a hit with metadata and highlights, or a set of instance ranges that is converted to
 * geometry ids at the end. The patterns prepare keeps in mTextValidationQueries are needed again
 * by readResult to pick the highlighted values.
 */
#include <KevraneDBAdapter/UseCaseSearchPartsImpl.h>

#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/SessionSchemaName.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ConfQueries.h>
#include <TaskCore/CqlToElastic.h>
#include <TaskCore/UseCaseSearchParts.h>
#include <TaskCore/VisibilityContext.h>

#include <JsonKit/Json2Variant.h>
#include <JsonQtKit/Json2Qt.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzVariantMapImpl.h>

namespace kv::kvimpl {

namespace {

// The reader uses positions 0, 1 and 4 to 7 of these columns; 2 and 3 are not read.
constexpr int kColumnCount = 8;
// What the search appends to a field name to search its unigram index.
constexpr char kUnigramSuffix[] = "._lc_unigram";
// sizeof counts the closing zero byte, so one is taken off: 13 - 1 = 12 characters to strip from a
// field name.
constexpr int kUnigramSuffixLength = sizeof(kUnigramSuffix) - 1;

// The translation of `text` in `mode`, or false with the failure recorded
// in the answer and the log.
bool Translate(kv::client::CqlToElastic& translator, const std::string& text, kv::client::CqlToElastic::Mode mode,
               QString& json, kv::client::UseCaseSearchParts& answer) {
  if (translator.fromCQLQueryToEsPgFdwQuery(QString::fromStdString(text), mode, json)) return true;
  // An empty reason is replaced by a general message in the answer, so the caller has a text to
  // show for each failed translation.
  const std::string reason = translator.lastError().toUtf8().toStdString();
  answer.getSearchErrors().push_back(reason.empty() ? "CQL parsing error" : reason);
  qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << "Invalid CQL query : " << text << " " << reason;
  return false;
}

// The highlight request of the search: every searched field's unigram
// index, highlighted against the highlight translation, in plain fragments.
std::string HighlightRequest(const std::map<std::string, QStringList>& validation, const QString& highlightQuery) {
  using qz::qzVariant;
  qzVariant::qzVariantMapImpl request;
  request["encoder"] = qzVariant("default");
  request["number_of_fragments"] = qzVariant(5);
  request["fragment_size"] = qzVariant(60);
  qzVariant tags(qzVariant::STRINGLIST);
  tags.editStringList().push_back(std::string());
  request["pre_tags"] = tags;
  request["post_tags"] = tags;
  request["order"] = qzVariant("score");
  qzVariant::qzVariantMapImpl query;
  const QByteArray text = highlightQuery.toUtf8();
  // A translation that does not parse is dropped as a whole, so no half-filled query gets into the
  // request; the highlight query is then an empty object.
  if (!text.isEmpty() && !qz::json::Json2Variant::Convert(text.constData(), std::uint64_t(text.size()), query))
    query.clear();
  request["highlight_query"] = qzVariant(std::move(query));
  qzVariant::qzVariantMapImpl fields;
  // Only the field names matter here. Each gets an empty object, meaning no settings of its own,
  // and the patterns are used later on the reply.
  for (const auto& [field, patterns] : validation)
    fields[field + kUnigramSuffix] = qzVariant(qzVariant::qzVariantMapImpl());
  request["fields"] = qzVariant(std::move(fields));
  std::string json;
  qz::json::Json2Variant::Convert(request, json, false);
  return json;
}

} // namespace

UseCaseSearchPartsImpl::UseCaseSearchPartsImpl() : UseCaseImplInterface(new kv::client::UseCaseSearchParts) {}

UseCaseSearchPartsImpl::~UseCaseSearchPartsImpl() = default;

// Translation errors are written into the answer even when this returns false, so the answer is
// still worth delivering then. mQuery is filled only after both translations succeed.
bool UseCaseSearchPartsImpl::prepare(const kv::client::UseCaseInterface* input) {
  const auto* question = static_cast<const kv::client::UseCaseSearchParts*>(input);
  auto& answer = static_cast<kv::client::UseCaseSearchParts&>(*mUseCase);
  mQuery.clear();
  mOptions.clear();
  const FilterManager* manager = FilterManager::Get();
  // The services' getters are not const although they change nothing.
  auto* services = manager ? const_cast<kv::client::CommonServicesInterface*>(manager->getCommonService()) : nullptr;
  // The translator gets a pointer to this list, so the list is declared first and outlives it.
  kv::conf::tConfEffectivityList confs;
  const kv::client::ConfContext* context = question->getDependencies().confContext;
  // Only a failed extraction stops the search. Without a context or without services the list
  // stays empty and the translation goes on.
  if (context && services && !kv::conf::ExtractConfFromConfCtx(*context, services->getStaticConfList(), confs))
    return false;
  kv::client::CqlToElastic translator(services ? services->getAttributesDictionnary() : nullptr, "metadata.", &confs);
  QString search, highlight;
  if (!Translate(translator, question->getQueryString(), kv::client::CqlToElastic::SearchQuery, search, answer))
    return false;
  // A query that translates to nothing is not an error: no message is recorded and no statement is
  // run.
  if (search.isEmpty()) return false;
  if (!Translate(translator, question->getQueryString(), kv::client::CqlToElastic::HighlightQuery, highlight, answer))
    return false;
  mTextValidationQueries = translator.getTextValidationQueries();
  if (kv::client::VisibilityContext* visibility = question->getDependencies().visibilityContext)
    visibility->prepareForFiltering();
  // The highlight option is sent only if there is a searched field to highlight. Each option is
  // one "name=value" string.
  if (!mTextValidationQueries.empty()) mOptions.push_back("highlight=" + HighlightRequest(mTextValidationQueries, highlight));
  mQuery = search.toUtf8().toStdString();
  for (const std::string& filter : question->getIdcardFilters()) mOptions.push_back("sourceincludefilter=" + filter);
  mLimitToVisibilityContext = question->isLimitResultToVisibilityCtx();
  mMaxResultCount = question->getMaxResultCount();
  return true;
}

bool UseCaseSearchPartsImpl::buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow,
                                            const UseCaseServerIds& ids, const std::string& sessionId) {
  using namespace qz::pg;
  rowByRow = true;
  // The schema is a name, which PostgreSQL can't take as a parameter, so it is quoted and joined
  // into the text. The user's query and options are values and go through $1 and $2.
  const std::string sql = "SELECT * FROM " + QuoteSessionSchemaName(sessionId) + ".searchInMetadata($1,$2,$3,$4,$5,$6)";
  // The type list, the $ numbers and the setters below must keep the same order; changing one
  // means changing all three.
  return query.setStatement(sql, {PG_TEXT, PG_TEXT_ARRAY, PG_INT4, PG_INT8, PG_INT8, PG_BOOL}, false) &&
         query.setParameterValueAsText(1, mQuery) && query.setParameterValueAsTextArray(2, mOptions) &&
         query.setParameterValueAsInt32(3, mMaxResultCount) &&
         query.setParameterValueAsInt64(4, std::int64_t(ids.visibilityContextId)) &&
         query.setParameterValueAsInt64(5, std::int64_t(ids.confContextId)) &&
         query.setParameterValueAsBoolean(6, mLimitToVisibilityContext);
}

void UseCaseSearchPartsImpl::readResult(const kvGenericResult& result,
                                        kv::client::InstanceIdToGeomIdConverter& converter,
                                        const of::ofGeometricDbCache&, const std::atomic<bool>& canceled,
                                        std::string& error) {
  if (!result.isValid() || result.getColumnCount() != kColumnCount) {
    error = "Unexpected query result";
    return;
  }
  auto& answer = static_cast<kv::client::UseCaseSearchParts&>(*mUseCase);
  // Several range rows add up: their pairs are gathered and converted once,
  // as one merge per row would cost the union so far on every row.
  std::vector<std::int32_t> ranges;
  std::vector<std::int32_t> rowRanges;
  const int rows = result.getHeldRowCount();
  for (int row = 0; row < rows; ++row) {
    // Cancelling returns at once: hits already added stay in the answer, but the ranges gathered
    // so far are dropped without being converted.
    if (canceled.load(std::memory_order_relaxed)) return;
    // Column 7 tells the two row kinds apart: when it is filled the row carries only ranges, and
    // when it is NULL the row is a hit.
    if (!result.isValueNull(row, 7)) {
      // An odd row would shift every pair after it. Rows {1, 5, 9} and {20, 30} joined together
      // would read as (1, 5), (9, 20) and a lone 30.
      if (!result.getValueAsInt32Array(row, 7, rowRanges) || rowRanges.size() % 2 != 0) {
        error = "Fail to retrieve range array";
        return;
      }
      ranges.insert(ranges.end(), rowRanges.begin(), rowRanges.end());
      continue;
    }
    // The hit is built in place inside the result list, so this reference is valid only until the
    // next row adds another.
    kv::PartResult& hit = answer.getPartResult().emplace_back();
    hit.partId = kv::tPartId(std::uint32_t(result.getValueAsInt32(row, 0)), kv::BuildSource);
    hit.documentName = QString::fromStdString(result.getValueAsText(row, 1));
    hit.inVisibilityContext = result.getValueAsBool(row, 6);
    int length = 0;
    const char* bytes = result.isValueNull(row, 4) ? nullptr : result.getValueAsByteaConstRef(row, 4, length);
    if (bytes && length > 0) {
      // Broken JSON leaves the map empty, and the next line then still gives it an id from the
      // document name. A row without metadata skips both and gets no id.
      if (!qz::json::Json2Qt::Convert(bytes, std::uint64_t(length), hit.metadata)) hit.metadata.clear();
      if (!hit.metadata.contains("id")) hit.metadata.insert("id", hit.documentName);
    }
    // length may still hold the metadata size when this cell is NULL, which is why the test below
    // looks at bytes first.
    bytes = result.isValueNull(row, 5) ? nullptr : result.getValueAsByteaConstRef(row, 5, length);
    // Highlights are the last part of a hit, so skipping to the next row here, or on a parse
    // failure below, loses nothing else.
    if (!bytes || length <= 0) continue;
    QVariantMap highlights;
    if (!qz::json::Json2Qt::Convert(bytes, std::uint64_t(length), highlights)) continue;
    for (auto entry = highlights.constBegin(); entry != highlights.constEnd(); ++entry) {
      QStringList values = entry.value().toStringList();
      values.removeDuplicates();
      // Takes off the suffix that HighlightRequest added, to get back the key used in
      // mTextValidationQueries: "name._lc_unigram" has 16 characters, and 16 - 12 leaves "name".
      // The lower bound of 0 turns a key shorter than the suffix into an empty field name.
      const QString field = entry.key().left(std::max(0, int(entry.key().size()) - kUnigramSuffixLength));
      // find is used rather than indexing so that an unknown field adds no entry to the map; such
      // a field is passed on with an empty pattern list.
      const auto patterns = mTextValidationQueries.find(field.toUtf8().toStdString());
      QStringList hits;
      kv::client::CqlToElastic::HighlightValues(
          values, patterns == mTextValidationQueries.end() ? QStringList() : patterns->second, hits);
      // A field appears in the hit's highlights only if at least one value is left for it.
      if (!hits.isEmpty()) hit.highlights[field] = hits;
    }
  }
  if (ranges.empty()) return;
  kv::tGIIDVector geometry;
  if (converter.getGeomIdFromInstanceIdArray(ranges, kv::client::InstanceIdToGeomIdConverter::RangeArray, geometry))
    answer.getGiidResult().insertOptimized(geometry);
}

} // namespace kv::kvimpl

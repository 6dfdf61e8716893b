// What the search river removes from the index and from a batch, and the
// index information document, against the stand-in and a store of the test
// cluster.

#include "EsRiverTestSupport.h"

#include "EsBulkBody.h"
#include "QzLogCapture.h"

#include <JsonKit/Json2Variant.h>

namespace esrivertest {
namespace {

using kv::proxy::DT_PartMetadata;
using tHeaders = std::list<DocStoreRiver::DocStoreEntryHeader>;

/// A value as compact JSON (maps; other values as their text).
std::string Text(const qz::qzVariant& value) {
  std::string text;
  if (value.getType() == qz::qzVariant::MAP) qz::json::Json2Variant::Convert(value.getMap(), text, false);
  return text;
}

// Fixture for tests that follow one order: start an adapter so that the index records the store's
// fence, seed documents, move the fence, clear the journal with forget(), then restart. Clearing
// just before the restart leaves in the journal the requests of that second start alone.
class EsCleanupTest : public EsRiverTest {
protected:
  /// Indexes documents {"id", "ts", "type": "partmetadata"} through `index`.
  void IndexDocs(const std::string& index, const std::vector<std::string>& names, long long ts) {
    // Names are pasted into the JSON unescaped, so they must hold no quote or backslash.
    std::string body;
    for (const std::string& name : names)
      body += "{\"index\":{\"_id\":\"" + name + "\"}}\n{\"id\":\"" + name + "\",\"ts\":" + std::to_string(ts) +
              ",\"type\":\"partmetadata\"}\n";
    // Goes straight to the server, past the adapter, so the store knows nothing of these
    // documents.
    esPost(index + "/_doc/_bulk", body);
  }
  /// A started adapter over an empty index; the fence then moves.
  std::unique_ptr<DocStoreRiverEsAdapter> started() {
    auto adapter = makeAdapter(true);
    EXPECT_EQ(startSeq(*adapter), 0);
    return adapter;
  }
  void moveFence() {
    // The shift makes the store's fence differ from the one recorded in the index, which is what
    // triggers a cleanup at the next start. A failed assertion here leaves this helper but not the
    // calling test.
    ASSERT_EQ(qzpgtest::RawQuery("UPDATE \"DocStore\".\"CleanupFence\" SET endts = endts + interval '1 second'",
                                 mStore),
              "");
  }
  bool restart(DocStoreRiverEsAdapter& adapter) {
    // The start sequence is dropped; callers care whether the start succeeded.
    std::int64_t seq = 0;
    const bool stop = false;
    return adapter.onStartRiver(seq, false, stop);
  }
  std::vector<tMap> deletes() {
    std::vector<tMap> out;
    for (const tMap& request : journal("_delete_by_query")) out.push_back(request);
    return out;
  }
  static std::size_t Values(const tMap& request) {
    tMap body;
    const std::string text = request.getValue("body", qz::qzVariant("")).toString();
    qz::json::Json2Variant::Convert(text.data(), text.size(), body);
    const qz::qzVariant* values = body.findPath("query/bool/must_not/ids/values", '/');
    // Gives 0 both for an empty list and for a request without one, so a request that keeps no
    // name by list counts as 0.
    return values != nullptr ? values->getList().size() : 0;
  }
  static bool ExcludesInfo(const tMap& request) {
    // Searches the raw body text, so it does not depend on where in the query the name stands.
    return request.getValue("body", qz::qzVariant("")).toString().find("com.3davavi:indexinfo") != std::string::npos;
  }
};

TEST_F(EsCleanupTest, AnUnmovedFenceSendsNoCleanupRequest) {
  auto adapter = started();
  forget();
  // A second adapter object holds nothing of the first one's state, so it has to find the recorded
  // fence in the index and see that it still matches.
  auto again = makeAdapter();
  ASSERT_TRUE(restart(*again));
  EXPECT_TRUE(deletes().empty());
  EXPECT_EQ(count("POST", "_refresh"), 0);
}

TEST_F(EsCleanupTest, AnEmptyStoreLeavesOnlyTheInformationDocument) {
  auto adapter = started();
  IndexDocs(mProject, {"x", "y", "com.3davavi:indexinfo"}, 1);
  moveFence();
  forget();
  ASSERT_TRUE(restart(*adapter));
  const std::vector<tMap> requests = deletes();
  ASSERT_EQ(requests.size(), 1u);
  // The store has no documents, so the single name kept by the query is that of the information
  // document.
  EXPECT_EQ(Values(requests[0]), 1u);
  tMap doc;
  EXPECT_FALSE(esGet(mProject + "/_doc/x", doc));
  EXPECT_TRUE(esGet(mProject + "/_doc/com.3davavi:indexinfo", doc));
  // Read as text because the index keeps the fence as text; equality shows that a finished cleanup
  // records the new value.
  const std::string fence = qzpgtest::RawQuery("SELECT endts::text FROM \"DocStore\".\"CleanupFence\"", mStore);
  EXPECT_EQ(meta(mProject + "_a").getValue("cleanupfence", qz::qzVariant()).toString(), fence);
}

TEST_F(EsCleanupTest, ALargeStoreIsCleanedByPagesOfTenThousandNamesAndATail) {
  // Padding to five digits makes the text order of the names equal their numeric order, so the
  // pages run d00001 to d10000, d10001 to d20000 and d20001 to d25000.
  ASSERT_EQ(qzpgtest::RawQuery("INSERT INTO \"DocStore\".\"Documents\" (docname, ts, type) SELECT 'd' || "
                               "lpad(i::text, 5, '0'), 1, 3 FROM generate_series(1, 25000) i",
                               mStore),
            "");
  auto adapter = started();
  // One name per situation: d00001 is in the store and must stay, d12345x falls between two stored
  // names inside the second page, and zz lies beyond the last stored name, where the tail request
  // alone reaches it.
  IndexDocs(mProject, {"d00001", "d12345x", "zz", "com.3davavi:indexinfo"}, 1);
  moveFence();
  forget();
  ASSERT_TRUE(restart(*adapter));
  const std::vector<tMap> requests = deletes();
  // 25000 names make three pages, and one more request covers what sorts after the last name.
  ASSERT_EQ(requests.size(), 4u);
  std::vector<std::size_t> sizes;
  int excluding = 0;
  for (const tMap& request : requests) {
    sizes.push_back(Values(request));
    excluding += ExcludesInfo(request) ? 1 : 0;
  }
  // "com.3davavi:indexinfo" sorts before "d...": only the first page excludes it.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{10001, 10000, 5000, 0}));
  EXPECT_EQ(excluding, 1);
  tMap doc;
  EXPECT_TRUE(esGet(mProject + "/_doc/d00001", doc));
  EXPECT_FALSE(esGet(mProject + "/_doc/d12345x", doc));
  EXPECT_FALSE(esGet(mProject + "/_doc/zz", doc));
  EXPECT_TRUE(esGet(mProject + "/_doc/com.3davavi:indexinfo", doc));
}

TEST_F(EsCleanupTest, AVersionConflictFailsTheCleanupAndKeepsTheFence) {
  auto adapter = started();
  moveFence();
  // The injected conflict makes the delete answer report documents it could not remove, which has
  // to fail the whole start.
  inject(mProject + "_a", "conflict", 2);
  qztest::LogCapture log;
  EXPECT_FALSE(restart(*adapter));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Got conflict while removing documents "));
  const std::string fence = qzpgtest::RawQuery("SELECT endts::text FROM \"DocStore\".\"CleanupFence\"", mStore);
  // The recorded fence stays behind the store's, so a later start still sees a moved fence and
  // cleans up again.
  EXPECT_NE(meta(mProject + "_a").getValue("cleanupfence", qz::qzVariant()).toString(), fence);
}

TEST_F(EsCleanupTest, FreshHeadersLeaveTheBatchInSearchesBelowTheClauseLimit) {
  auto adapter = started();
  std::vector<std::string> names;
  tHeaders headers;
  for (int i = 0; i < 3000; ++i) {
    names.push_back("n" + std::to_string(i));
    // The header's time, 5, equals the one indexed below, so the index is already up to date for
    // these 3000 and they can leave the batch.
    headers.push_back({names.back(), DT_PartMetadata, 5, i + 1});
  }
  IndexDocs(mProject, names, 5);
  // Header time 9 is newer than the indexed 8, so this entry must survive.
  headers.push_back({"older", DT_PartMetadata, 9, 3001});
  IndexDocs(mProject, {"older"}, 8);
  // Not in the index at all, so it must survive too.
  headers.push_back({"absent", DT_PartMetadata, 1, 3002});
  forget();
  bool restartNeeded = false;
  const bool stop = false;
  ASSERT_TRUE(adapter->removeDocumentsThatAreNotNeeded(headers, restartNeeded, stop));
  EXPECT_FALSE(restartNeeded);
  ASSERT_EQ(headers.size(), 2u);
  // The survivors keep their order in the list.
  EXPECT_EQ(headers.front().docname, "older");
  EXPECT_EQ(headers.back().docname, "absent");
  std::vector<long long> sizes;
  for (const tMap& request : journal("_search")) {
    tMap body;
    const std::string text = request.getValue("body", qz::qzVariant("")).toString();
    qz::json::Json2Variant::Convert(text.data(), text.size(), body);
    sizes.push_back(body.getValue("size", qz::qzVariant()).toInteger());
  }
  // The sizes add up to the 3002 headers: 1019 + 1019 + 964. Each search asks for as many hits as
  // it has headers, so no match is cut off.
  EXPECT_EQ(sizes, (std::vector<long long>{1019, 1019, 964}));
}

TEST_F(EsCleanupTest, ABatchWithANewMappingDocumentAsksForARestartUntouched) {
  auto adapter = started();
  // The second header is a mapping document with sequence 7, later than anything the started index
  // was built with.
  tHeaders headers{{"p", DT_PartMetadata, 1, 1}, {"com.3davavi:indexmapping", kv::proxy::DT_ProjectDocument, 1, 7}};
  forget();
  bool restartNeeded = false;
  const bool stop = false;
  ASSERT_TRUE(adapter->removeDocumentsThatAreNotNeeded(headers, restartNeeded, stop));
  EXPECT_TRUE(restartNeeded);
  EXPECT_EQ(headers.size(), 2u);
  // The restart is decided before any search, which is why the header list is still whole.
  EXPECT_EQ(count("POST", "_search"), 0);
}

/// requestDocuments with another condition and the hits' sources.
class SourceFunctor : public DocStoreRiverEsAdapter::RetrieveDocsFromIndexFunctorInterface {
public:
  // Ids in the order the hits were handed over.
  std::vector<std::string> mIds;
  // Copies the request buffer inherited from the base class, so it is meaningful after
  // requestDocuments has run.
  std::string request() const { return std::string(mRequestBuffer.begin(), mRequestBuffer.end()); }

protected:
  bool onDocument(std::string& id, tMap& /*source*/) override {
    mIds.push_back(id);
    return true;
  }
};

TEST_F(EsCleanupTest, ASearchWithoutConditionHoldsOneTermPerHeader) {
  auto adapter = started();
  IndexDocs(mProject, {"a", "b"}, 1);
  tHeaders headers;
  // Five headers, of which two are indexed: the request must name all five while the hits are just
  // a and b.
  for (const char* name : {"a", "b", "c", "d", "e"}) headers.push_back({name, DT_PartMetadata, 3, 1});
  SourceFunctor functor;
  ASSERT_TRUE(functor.requestDocuments(headers, SourceFunctor::NoTs, true, mConnection, es(mProject + "/_search")));
  EXPECT_EQ(functor.mIds, (std::vector<std::string>{"a", "b"}));
  const std::string request = functor.request();
  tMap body;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(request.data(), request.size(), body));
  EXPECT_EQ(body.getValue("size", qz::qzVariant()).toInteger(), 5);
  const qz::qzVariant* should = body.findPath("query/bool/should", '/');
  // Stops the test here, since the next lines dereference the pointer.
  ASSERT_NE(should, nullptr);
  ASSERT_EQ(should->getList().size(), 5u);
  // The last term shows that without a time condition a clause holds the id and nothing else,
  // although the headers carry a time of 3.
  EXPECT_EQ(Text(should->getList()[4]), "{\"term\":{\"id\":\"e\"}}");
  EXPECT_NE(request.find("\"includes\":[\"category\","), std::string::npos);
}

/// A mapping with the fields of the information document cases.
constexpr const char* kProperties = R"({"properties":{
  "name":{"type":"text"},
  "metadata":{"properties":{
    "color":{"type":"keyword"},
    "many":{"type":"keyword"},
    "weight":{"type":"long"},
    "flag":{"type":"boolean"},
    "plain":{"type":"text","index":false},
    "label":{"type":"text","index":false,"fields":{"raw":{"type":"keyword"}}},
    "outer":{"type":"nested","properties":{"inner":{"type":"nested","properties":{"deep":{"type":"keyword"}}}}}}}}})";

TEST_F(EsCleanupTest, TheInformationDocumentListsEnumerableFieldsWithTheirValues) {
  auto adapter = started();
  // The mapping has to be in place before the documents arrive; otherwise the server would derive
  // field types from the first values it sees.
  esPut(mProject + "_a/_mapping/_doc", kProperties);
  std::string body;
  const char* colors[] = {"red", "blue", "green"};
  // 1025 documents give "many" one distinct value more than the 1024 allowed, while color cycles
  // through 3 values, weight through 0 to 6 and label through 2.
  for (int i = 0; i < 1025; ++i)
    body += "{\"index\":{\"_id\":\"m" + std::to_string(i) + "\"}}\n{\"id\":\"m" + std::to_string(i) +
            "\",\"type\":\"partmetadata\",\"metadata\":{\"color\":\"" + colors[i % 3] + "\",\"many\":\"v" +
            std::to_string(i) + "\",\"weight\":" + std::to_string(i % 7) + ",\"label\":\"L" +
            std::to_string(i % 2) + "\"}}\n";
  esPost(mProject + "/_doc/_bulk", body);

  qztest::LogCapture log;
  const bool stop = false;
  ASSERT_TRUE(adapter->onAllDocumentsRetrieved(42, stop));
  EXPECT_EQ(adapter->getIndexInfoSequenceNumber(), 42);
  // A nested object inside another is reported and skipped, so its field "deep" is missing from
  // the list checked below.
  EXPECT_TRUE(log.has(qz::WARNING, "", "Nested object 'metadata.outer.inner' could not be child of a nested object "
                                       "'metadata.outer'"));
  EXPECT_TRUE(log.has(qz::DEBUG, "esriver", "\"metadata.many\":\"too many values (>1024)\""));

  tMap doc;
  ASSERT_TRUE(esGet(mProject + "/_doc/com.3davavi:indexinfo", doc));
  const tMap source = doc.getValue("_source", qz::qzVariant(tMap())).toMap();
  EXPECT_EQ(source.getValue("seq", qz::qzVariant()).toInteger(), 42);
  EXPECT_EQ(source.getValue("version", qz::qzVariant()).toInteger(), 1);
  const tMap fields = source.getValuePath("internal/metadata", qz::qzVariant(tMap()), '/').toMap();
  // Values come out sorted, although the documents bring red, blue, green in that order.
  EXPECT_EQ(Text(fields.getValue("color", qz::qzVariant())),
            R"({"type":"keyword","values":["blue","green","red"]})");
  // Past the limit the field keeps its type and loses its values, rather than showing a partial
  // list.
  EXPECT_EQ(Text(fields.getValue("many", qz::qzVariant())), R"({"type":"keyword"})");
  const tMap weight = fields.getValue("weight", qz::qzVariant(tMap())).toMap();
  EXPECT_EQ(weight.getValue("type", qz::qzVariant()).toString(), "long");
  // Numeric fields are described by a range instead of a list; i % 7 gives 0 to 6.
  EXPECT_EQ(weight.getValue("min", qz::qzVariant()).toReal(), 0.0);
  EXPECT_EQ(weight.getValue("max", qz::qzVariant()).toReal(), 6.0);
  // No document has this field, so it is listed from the mapping alone, without values.
  EXPECT_EQ(Text(fields.getValue("flag", qz::qzVariant())), R"({"type":"boolean"})");
  // The text field itself is not indexed; its values come from the keyword subfield "raw". "plain"
  // has no such subfield and is left out.
  EXPECT_EQ(Text(fields.getValue("label", qz::qzVariant())),
            R"({"type":"text","values":["L0","L1"]})");
  EXPECT_FALSE(fields.contains("plain"));
  EXPECT_FALSE(fields.contains("outer.inner.deep"));
  // This field stands outside "metadata" in the mapping, and the document does not list it.
  EXPECT_FALSE(source.getValue("internal", qz::qzVariant(tMap())).toMap().contains("name"));
}

TEST_F(EsCleanupTest, AFieldNotEnumeratedForAWarningReasonIsReportedAtWarningUnderTheRiverQualifier) {
  auto adapter = started();
  esPut(mProject + "_a/_mapping/_doc", kProperties);
  IndexDocs(mProject, {"m1"}, 1);
  // The next search's terms aggregations report documents left out.
  inject(mProject + "_a", "othercount", 1);
  qztest::LogCapture log;
  const bool stop = false;
  ASSERT_TRUE(adapter->onAllDocumentsRetrieved(3, stop));
  // Too many values is logged at DEBUG, as the previous test shows; an incomplete aggregation is
  // logged at WARNING, since the server itself left documents out.
  EXPECT_TRUE(log.has(qz::WARNING, "esriver", "' some fields were not enumerated "));
  EXPECT_TRUE(log.has(qz::WARNING, "esriver", "\"metadata.color\":\"sum_other_doc_count is not equal to 0\""));
}

TEST_F(EsCleanupTest, AFailedEnumerationStillWritesTheSequence) {
  auto adapter = started();
  // Makes the enumeration's search fail, so the information document has to be written without
  // field values.
  inject(mProject + "_a", "search", 1);
  qztest::LogCapture log;
  const bool stop = false;
  ASSERT_TRUE(adapter->onAllDocumentsRetrieved(7, stop));
  // The sequence must advance both in the adapter and, as checked at the end, in the stored
  // document.
  EXPECT_EQ(adapter->getIndexInfoSequenceNumber(), 7);
  EXPECT_TRUE(log.has(qz::WARNING, "", "' fail to enumerate field values "));
  tMap doc;
  ASSERT_TRUE(esGet(mProject + "/_doc/com.3davavi:indexinfo", doc));
  EXPECT_EQ(doc.getValuePath("_source/seq", qz::qzVariant(), '/').toInteger(), 7);
}

} // namespace
} // namespace esrivertest

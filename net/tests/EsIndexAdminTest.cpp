// Index administration of the river: the mapping comparison and the
// "mappingzip" pair on their own, then keep / update / recreate decisions and
// deletion on the search-server stand-in (tools/es_standin.py).

#include "EsIndexAdmin.h"
#include "CouchTestSupport.h"
#include "QzLogCapture.h"

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <JsonKit/Json2Variant.h>
#include <qzOpenSSL/qzBase64.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace {

using qz::qzVariant;
using tMap = qzVariant::qzVariantMapImpl;
using River = qz::couch::CouchToEsRiverManager;
namespace impl = qz::couch::impl;

// A text that does not parse is recorded as a non-fatal failure and the map is still returned, so
// a typo in a case shows up with its text while the test runs on.
tMap Json(const std::string& text) {
  tMap map;
  EXPECT_TRUE(qz::json::Json2Variant::Convert(text.data(), text.size(), map)) << text;
  return map;
}

// Gives the text form that the expected literals use, without spaces or line breaks. The result of
// the conversion is not checked here; a failure would show as a text that differs.
std::string Compact(const tMap& map) {
  std::string text;
  qz::json::Json2Variant::Convert(map, text, false);
  return text;
}

// Matches a part of a message, so a test can name the piece it cares about and ignore whatever the
// logger puts around it.
bool Logged(const qztest::LogCapture& capture, const std::string& part) {
  for (const auto& line : capture.lines())
    if (line.message.find(part) != std::string::npos) return true;
  return false;
}

// An accepted change must yield an update that holds just the additions, and a refused one a
// reason that names the first offending path. Both texts are compared exactly, so a reworded
// reason or a changed path form fails here.
TEST(EsIndexAdmin, CompareMappingTellsUpdatesFromRecreations) {
  struct Case {
    const char* current;
    const char* wanted;
    bool ok;
    // Read according to ok: the compact JSON of the update when the mapping can be changed in
    // place, else the reason for recreating.
    const char* updateOrReason;
  };
  // A branch without "dynamic" counts as dynamic, so adding '/b' there is refused. The setting is
  // inherited: "o" has none of its own in the third case and takes the root's false, so "y" may be
  // added, while "dynamic":true on "o" itself refuses the same addition. With "_meta" present on
  // one side only, the reason still names '/date_detection', not '/_meta'.
  const std::vector<Case> cases = {
      {R"({"properties":{"a":{"type":"keyword"}}})", R"({"properties":{"a":{"type":"keyword"}}})",
       true, "{}"},
      {R"({"dynamic":false,"properties":{"a":{"type":"keyword"}}})",
       R"({"dynamic":false,"properties":{"a":{"type":"keyword"},"b":{"type":"long"}}})", true,
       R"({"properties":{"b":{"type":"long"}}})"},
      {R"({"dynamic":false,"properties":{"o":{"properties":{"x":{"type":"long"}}}}})",
       R"({"dynamic":false,"properties":{"o":{"properties":{"x":{"type":"long"},"y":{"type":"text"}}}}})",
       true, R"({"properties":{"o":{"properties":{"y":{"type":"text"}}}}})"},
      {R"({"properties":{"a":{"type":"keyword"}}})",
       R"({"properties":{"a":{"type":"keyword"},"b":{"type":"long"}}})", false,
       "property '/b' added into a dynamic branch"},
      {R"({"dynamic":false,"properties":{"o":{"dynamic":true,"properties":{}}}})",
       R"({"dynamic":false,"properties":{"o":{"dynamic":true,"properties":{"y":{"type":"text"}}}}})",
       false, "property '/properties/o/y' added into a dynamic branch"},
      {R"({"properties":{"a":{"type":"keyword"}}})", R"({"properties":{"a":{"type":"long"}}})",
       false, "property attribute '/properties/a/type' changed"},
      {R"({"properties":{"a":{"type":"keyword"},"b":{"type":"long"}}})",
       R"({"properties":{"a":{"type":"keyword"}}})", false, "property '/b' removed"},
      {R"({"dynamic":false})", R"({"dynamic":"strict"})", false,
       "property attribute '/dynamic' changed"},
      {R"({"dynamic":false,"_meta":{"x":1}})", R"({"dynamic":false,"date_detection":false})",
       false, "property attribute '/date_detection' added"},
      {R"({"properties":{}})", R"({})", false, "properties field removed from /"},
      {R"({"dynamic":false})", R"({"dynamic":false,"properties":{"a":{"type":"long"}}})", true,
       R"({"properties":{"a":{"type":"long"}}})"},
      {R"({})", R"({"properties":{"a":{"type":"long"}}})", false,
       "entry '/properties' added into a dynamic branch"},
      {R"({"properties":{"a":"keyword"}})", R"({"properties":{"a":{"type":"long"}}})", false,
       "invalid property object '/a'"},
  };
  // The update and the reason are declared inside the loop, so nothing a former case left behind
  // can satisfy the next one.
  for (const auto& c : cases) {
    tMap update;
    std::string reason;
    const bool ok =
        impl::CompareMapping(Json(c.current), Json(c.wanted), update, reason, true, true, "/");
    EXPECT_EQ(ok, c.ok) << c.current << " -> " << c.wanted << " " << reason;
    EXPECT_EQ(ok ? Compact(update) : reason, c.updateOrReason) << c.current << " -> " << c.wanted;
  }
}

// Pins the stored bytes, not just the round trip: base64 of a four-byte length, low byte first,
// followed by a zlib stream. Mappings already stored in an index are compared later, so another
// layout would matter even if it could be read back.
TEST(EsIndexAdmin, MappingZipIsLengthAndLevelNineStream) {
  tMap meta;
  impl::CompressMapping(Json(R"({"dynamic":false})"), meta);
  const std::string text = R"({"dynamic":false})";
  // The text {"dynamic":false} has 17 characters, which gives 17, 0, 0, 0.
  std::vector<std::uint8_t> expected = {17, 0, 0, 0};
  // compressBound is the worst case. compress2 then overwrites size with the real length, and only
  // that many bytes of the buffer are appended to the expected value below.
  uLongf size = compressBound(text.size());
  std::vector<std::uint8_t> stream(size);
  // The expected stream is computed with the linked zlib instead of being written out, since the
  // compressed bytes may differ between zlib builds.
  ASSERT_EQ(compress2(stream.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                      text.size(), 9),
            Z_OK);
  expected.insert(expected.end(), stream.begin(), stream.begin() + static_cast<long>(size));
  std::string base64;
  qz::base64Encode(expected.data(), expected.size(), base64, qz::BASE64_STANDARD);
  EXPECT_EQ(meta["mappingzip"].toString(), base64);
  EXPECT_EQ(Compact(impl::DecompressMapping(meta)), text);

  const tMap big = Json(R"({"properties":{"a":{"type":"keyword","fields":{"raw":{"type":"text"}}}}})");
  // The same meta map is used again, so this call has to replace the former "mappingzip";
  // otherwise the small mapping would come back.
  impl::CompressMapping(big, meta);
  EXPECT_EQ(impl::DecompressMapping(meta), big);
  // The hash is taken over the compact text, so one more space in the serialisation would change
  // it. The 20 bytes of a SHA-1 give 28 base64 characters.
  EXPECT_EQ(impl::ComputeMapHash(Json("{}")), "vyGp6PvFo4RvsFtPoIWeCReyIC8="); // SHA-1 of "{}"
}

// Each damaged value starts from a valid one, so a single defect is tested at a time, and in each
// case the answer is an empty map rather than a partial mapping.
TEST(EsIndexAdmin, DamagedOrOversizedMappingZipGivesTheEmptyMapping) {
  tMap meta;
  impl::CompressMapping(Json(R"({"dynamic":false})"), meta);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(qz::base64Decode(meta["mappingzip"].toString(), bytes, qz::BASE64_STANDARD));
  // Takes the bytes by value and wraps them as the only entry of a fresh map, leaving the valid
  // original untouched for the next variant.
  const auto with = [&](std::vector<std::uint8_t> b) {
    tMap m;
    std::string text;
    qz::base64Encode(b.data(), b.size(), text, qz::BASE64_STANDARD);
    m["mappingzip"] = text;
    return impl::DecompressMapping(m);
  };
  qztest::LogCapture capture;
  auto huge = bytes;
  huge[0] = huge[1] = huge[2] = huge[3] = 0xFF; // 4 GiB announced
  EXPECT_TRUE(with(huge).empty());
  // Four bytes of 0xFF read as an unsigned number are 4294967295; a signed reading would log -1.
  EXPECT_TRUE(Logged(capture, "mappingzip announces 4294967295 bytes"));
  auto longer = bytes;
  longer[0] = 18; // one byte more than the stream gives
  EXPECT_TRUE(with(longer).empty());
  auto shorter = bytes;
  // One byte less than the 17 the stream gives, so the output does not fit the announced length.
  shorter[0] = 16;
  EXPECT_TRUE(with(shorter).empty());
  auto cut = bytes;
  // A zlib stream ends with a four-byte checksum. Dropping three bytes leaves the data whole but
  // the stream unfinished, which must be refused too.
  cut.resize(cut.size() - 3);
  EXPECT_TRUE(with(cut).empty());
  // Three bytes cannot even hold the length.
  EXPECT_TRUE(with({1, 0, 0}).empty());
  tMap notBase64;
  notBase64["mappingzip"] = "%%%";
  EXPECT_TRUE(impl::DecompressMapping(notBase64).empty());
  EXPECT_TRUE(impl::DecompressMapping(tMap()).empty());
}

// -- On the stand-in ---------------------------------------------------------

using qztest::Es;

// The process id keeps runs that share a server apart. Elasticsearch accepts only lower-case index
// names, hence the conversion; the cast to unsigned char is needed because tolower is undefined
// for negative values.
std::string IndexName(const std::string& suffix) {
  std::string name = "idx" + std::to_string(getpid()) + "_" + suffix;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

struct Prepared {
  bool ok;
  std::uint64_t resume;
};

Prepared Prepare(impl::SourceDb& db) {
  qz::http::HttpConnection connection;
  River::Parameters parameters;
  parameters.mESParameters = Es();
  std::map<std::string, std::string> descriptors;
  std::uint64_t resume = 0;
  const bool ok = impl::CreateOrUpdateIndexes(connection, db, parameters, resume, descriptors);
  // The descriptors returned must agree with the states. A name missing from the map is inserted
  // empty by operator[], so it fails the comparison unless the state is empty as well.
  for (const auto& [name, state] : db.mIndexes)
    EXPECT_EQ(descriptors[name], state.mCreationDescriptor) << name;
  return {ok, resume};
}

// Reads what the server holds, not what the client believes. The answer is nested by index name,
// then "mappings", then the type "_doc".
tMap LiveMapping(const std::string& index) {
  qz::http::HttpConnection connection;
  tMap answer;
  EXPECT_TRUE(qz::http::HttpGetJsonMap(connection, Es().toUrl(index, "_mapping", {}), answer));
  return answer.getValuePath((index + "/mappings/_doc").c_str(), qzVariant(), '/').toMap();
}

// Plays the part of indexing progress. The whole live "_meta" is read, changed in one field and
// written back, so the creation descriptor and the source name survive a server that replaces the
// object. The ASSERT leaves only this helper, not the calling test.
void SetCheckpoint(const std::string& index, std::int64_t seq) {
  tMap meta = LiveMapping(index)["_meta"].toMap();
  meta["lastrefreshseq"] = seq;
  tMap body;
  body["_meta"] = meta;
  qz::http::HttpConnection connection;
  ASSERT_TRUE(qz::http::HttpPutJsonMap(connection, Es().toUrl(index, "_mapping", "_doc", {}),
                                       body, 200));
}

// Builds a source with one index. The map key and mIndexName have to be the same name, and the
// source name is derived from it so that tests do not share a source.
impl::SourceDb OneIndex(const std::string& index, const std::string& mapping) {
  impl::SourceDb db;
  db.mName = "db_" + index;
  auto& state = db.mIndexes[index];
  state.mDefinition.mSourceDbName = db.mName;
  state.mDefinition.mIndexName = index;
  state.mDefinition.mMapping = Json(mapping);
  state.mDefinition.mSettings = Json(R"({"number_of_shards":1})");
  return db;
}

// The steps build on each other: each one starts from the index, the checkpoint and the descriptor
// that the former left on the server, so they cannot be reordered.
TEST(EsIndexAdmin, KeepsUpdatesInPlaceOrRecreates) {
  const std::string index = IndexName("keep");
  qz::http::HttpConnection connection;
  ASSERT_TRUE(River::DeleteIndex(index, connection, Es(), 2000));
  auto db = OneIndex(index, R"({"dynamic":false,"properties":{"a":{"type":"keyword"}}})");

  // Created, then kept: the feed resumes from the index's checkpoint.
  Prepared p = Prepare(db);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.resume, 0u);
  // Kept as a copy, since a later run may overwrite the state. Comparing with it tells an index
  // updated in place from a recreated one.
  const std::string descriptor = db.mIndexes[index].mCreationDescriptor;
  EXPECT_FALSE(descriptor.empty());
  tMap meta = LiveMapping(index)["_meta"].toMap();
  EXPECT_EQ(meta["creationdescriptor"].toString(), descriptor);
  EXPECT_EQ(meta["sourcedbname"].toString(), db.mName);
  EXPECT_EQ(meta["lastrefreshseq"].toInteger(), 0);
  SetCheckpoint(index, 42);
  p = Prepare(db);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.resume, 42u);
  EXPECT_EQ(db.mIndexes[index].mLastSeq, 42u);

  // A new property under a non-dynamic branch: updated in place, read again from 0.
  db.mIndexes[index].mDefinition.mMapping =
      Json(R"({"dynamic":false,"properties":{"a":{"type":"keyword"},"b":{"type":"long"}}})");
  p = Prepare(db);
  ASSERT_TRUE(p.ok);
  // The checkpoint 42 is dropped although the index stays: with "dynamic":false the documents
  // already there were indexed without "b" and have to be read again.
  EXPECT_EQ(p.resume, 0u);
  EXPECT_EQ(db.mIndexes[index].mCreationDescriptor, descriptor); // same incarnation
  EXPECT_EQ(LiveMapping(index)["properties"].toMap().size(), 2u);
  SetCheckpoint(index, 7);
  // The update must have stored the new mapping as the current one. Otherwise this run would see
  // the same difference again and return 0 instead of 7.
  EXPECT_EQ(Prepare(db).resume, 7u);

  qztest::LogCapture capture;
  // A changed type: recreated.
  db.mIndexes[index].mDefinition.mMapping =
      Json(R"({"dynamic":false,"properties":{"a":{"type":"text"},"b":{"type":"long"}}})");
  p = Prepare(db);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.resume, 0u);
  EXPECT_TRUE(Logged(capture, "property attribute '/properties/a/type' changed"));
  EXPECT_NE(db.mIndexes[index].mCreationDescriptor, descriptor);
  EXPECT_EQ(LiveMapping(index)["properties"].toMap()["a"].toMap()["type"].toString(), "text");

  // Someone else recreates the index under the same name: rebuilt.
  SetCheckpoint(index, 9);
  ASSERT_TRUE(River::DeleteIndex(index, connection, Es(), 2000));
  // The new index has no "_meta", so its descriptor cannot match the one kept in the state, and
  // checkpoint 9 went with the old index.
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPut(connection, Es().toUrl(index, {}), "{}", 200));
  capture.clear();
  p = Prepare(db);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.resume, 0u);
  EXPECT_TRUE(Logged(capture, "creationdescriptor missmatch for index '" + index + "'"));
  EXPECT_EQ(LiveMapping(index)["_meta"].toMap()["sourcedbname"].toString(), db.mName);

  // Another application version recreates even an unchanged mapping.
  const std::string before = db.mIndexes[index].mCreationDescriptor;
  // The mapping stays as it was, so a new descriptor can only come from the version.
  db.mIndexes[index].mDefinition.mApplicationVersion = "2";
  ASSERT_TRUE(Prepare(db).ok);
  EXPECT_NE(db.mIndexes[index].mCreationDescriptor, before);
  ASSERT_TRUE(River::DeleteIndex(index, connection, Es(), 2000));
}

// The counterpart to the in-place update: without "dynamic" at the top the server may already have
// mapped "n" by itself, so the addition recreates the index and checkpoint 5 is lost.
TEST(EsIndexAdmin, TopLevelAdditionWithoutDynamicRecreates) {
  const std::string index = IndexName("top");
  auto db = OneIndex(index, R"({"properties":{"a":{"type":"keyword"}}})");
  ASSERT_TRUE(Prepare(db).ok);
  SetCheckpoint(index, 5);
  const std::string descriptor = db.mIndexes[index].mCreationDescriptor;
  db.mIndexes[index].mDefinition.mMapping =
      Json(R"({"properties":{"a":{"type":"keyword"},"n":{"type":"long"}}})");
  qztest::LogCapture capture;
  const Prepared p = Prepare(db);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.resume, 0u);
  EXPECT_TRUE(Logged(capture, "property '/n' added into a dynamic branch"));
  EXPECT_NE(db.mIndexes[index].mCreationDescriptor, descriptor);
  qz::http::HttpConnection connection;
  ASSERT_TRUE(River::DeleteIndex(index, connection, Es(), 2000));
}

TEST(EsIndexAdmin, DeleteIndexAndIndexList) {
  qz::http::HttpConnection connection;
  qztest::LogCapture capture;
  // An index that does not exist counts as deleted, which is why tests can call this first to
  // clear leftovers.
  EXPECT_TRUE(River::DeleteIndex(IndexName("never"), connection, Es(), 0));
  EXPECT_TRUE(Logged(capture, "drop index " + IndexName("never")));

  const std::string a = IndexName("lista"), b = IndexName("listb"), c = IndexName("listc");
  impl::SourceDb db = OneIndex(a, R"({"dynamic":false})");
  // The copy brings the definition along, source name included, so only the index name has to be
  // changed for both indexes to belong to one source.
  db.mIndexes[b] = db.mIndexes[a];
  db.mIndexes[b].mDefinition.mIndexName = b;
  ASSERT_TRUE(Prepare(db).ok);
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPut(connection, Es().toUrl(c, {}), "{}", 200)); // unmanaged
  std::map<std::string, std::list<std::string>> list;
  ASSERT_TRUE(River::GetIndexList(connection, Es(), list));
  EXPECT_EQ(list[db.mName], (std::list<std::string>{a, b}));
  // The unmanaged index must not appear under another key either, such as an empty source name.
  for (const auto& [source, names] : list)
    for (const auto& name : names) EXPECT_NE(name, c);
  for (const auto& name : {a, b, c}) EXPECT_TRUE(River::DeleteIndex(name, connection, Es(), 2000));

  qz::elasticsearch::ESConnectionParameters down;
  // Assigns only the URL part of the parameters; the other settings keep their defaults. The list
  // is still filled from the call above, so just the result and the log are checked.
  static_cast<qz::Url&>(down) = qztest::TestServer::At(qztest::TestServer::Get().mHttp, "status/500");
  EXPECT_FALSE(River::GetIndexList(connection, down, list));
  EXPECT_TRUE(Logged(capture, "Fail to retrieve index list"));
}

} // namespace

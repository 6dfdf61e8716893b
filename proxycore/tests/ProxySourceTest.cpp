// Proxy sources: their signed and stored JSON forms read back from result
// rows, and the source list of the administration database.

#include "ProxyTestSupport.h"
#include "QzLogCapture.h"

#include <DaemonRelayCore/ProxySourceInfo.h>

#include <HttpKit/Jwt.h>
#include <JsonKit/Json2Variant.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzStringUtils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using kv::proxy::tProxySourceInfo;
using kv::proxy::tProxySourceItem;
using proxytest::ProxySql;

// Follows a proxy source from its fields to a signed JSON row and back, first row by row and then
// through the stored list. computeSignature produces the JSON text and signature, and
// updateFromResult checks them and decides how much of the source to fill. The same path then runs
// inside setSourceList and getSourceList on a real database. Writing and reading must agree on the
// phrase in the configuration home and on the seed, so the fixtures set the phrase first. Failed
// checks show in two separate flags, one for the validity and one for the signature.
constexpr const char* kSeed = "seed-of-the-list";
// These are 64 hexadecimal digits. Replacing one with a letter outside that range leaves a phrase
// that can still sign but no longer cipher the password.
constexpr const char* kPhrase = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

tProxySourceInfo Source(const std::string& descriptor, std::uint32_t port = 5432,
                        const std::string& password = "pa'ss\"word") {
  tProxySourceInfo source;
  source.mConnectionParameters.mHost = "10.0.0.7";
  source.mConnectionParameters.mPort = port;
  source.mConnectionParameters.mUser = "replicator";
  source.mConnectionParameters.mPassword = password;
  source.mSourceDescriptor = descriptor;
  // Deliberately unsorted: the order of the tags is part of the source and must survive storage.
  source.mTags = {"zone:b", "zone:a"};
  source.mHttpPort = 8080;
  source.mCouchPort = 5984;
  source.mReplicationType = 1;
  return source;
}

// One row as the source list reads it, made by the server.
struct Row {
  std::string json;
  std::vector<char> signature;
  // This time is covered by the signature, so changing it in a finished row breaks the check.
  std::int64_t validUntil = 0;
  // The row carries its own verdict on expiry. The reader takes it from this column and does not
  // derive it from validUntil.
  bool valid = true;
  int columns = 4; // 4 signed, 2 plain (json, id 42), 3 refused by both
};

class SourceRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Signing and reading both use the phrase, so it has to be in place before a test body starts.
    mHome.setPhrase(kPhrase);
    mConnection = qzpgtest::Open();
  }
  // Reads `row` into `source` with `layout` (true: signed); the result.
  bool read(const Row& row, bool signedLayout, tProxySourceInfo& source,
            const std::string& seed = kSeed) {
    qz::pg::qzPostgreSynchronousBinaryQuery query(*mConnection);
    // Indexed by the number of columns; the first two entries just fill the places 0 and 1.
    const char* sql[] = {"", "", "SELECT $1::text, $2::int8", "SELECT $1::text, $2::bytea, $3::int8",
                         "SELECT $1::text, $2::bytea, $3::int8, $4::bool"};
    std::vector<qz::pg::PgType> types = {qz::pg::PG_TEXT, qz::pg::PG_BYTEA, qz::pg::PG_INT8,
                                         qz::pg::PG_BOOL};
    if (row.columns == 2) types = {qz::pg::PG_TEXT, qz::pg::PG_INT8};
    // Cuts the list to the columns in use: with three columns the trailing boolean type falls
    // away.
    types.resize(static_cast<std::size_t>(row.columns));
    EXPECT_TRUE(query.setStatement(sql[row.columns], types, false));
    query.setParameterValueAsText(1, row.json);
    if (row.columns == 2) {
      // The plain layout carries the row id in its second column, where the signed layout has the
      // signature.
      query.setParameterValueAsInt64(2, 42);
    } else {
      query.setParameterValueAsBytea(2, row.signature);
      query.setParameterValueAsInt64(3, row.validUntil);
      if (row.columns == 4) query.setParameterValueAsBoolean(4, row.valid);
    }
    EXPECT_TRUE(query.exec()) << query.getLastErrorMsg();
    return source.updateFromResult(query.getResult(), 0, seed, signedLayout);
  }
  // The stored row of `source` signed for `validUntil`.
  Row rowOf(const tProxySourceInfo& source, std::int64_t validUntil) {
    tProxySourceItem item;
    // Signs with kSeed. A test that reads with another seed therefore gets a failed signature
    // check.
    EXPECT_TRUE(source.computeSignature(kSeed, static_cast<std::uint64_t>(validUntil), item));
    return {item.mJsonText, item.mSignature, validUntil, true, 4};
  }
  proxytest::ScopedConfigHome mHome;
  std::unique_ptr<qz::pg::qzPostgreConnection> mConnection;
};

TEST_F(SourceRecordTest, TheStoredFormKeepsNoClearPasswordAndIsSigned) {
  const tProxySourceInfo source = Source("src-a");
  tProxySourceItem item;
  ASSERT_TRUE(source.computeSignature(kSeed, 1900000000, item));
  // HMAC-SHA-512 gives 64 bytes.
  EXPECT_EQ(item.mSignature.size(), 64u);
  // Searches for the part before the double quote: JSON would escape that quote, so a search for
  // the whole password could miss a leak.
  EXPECT_EQ(item.mJsonText.find("pa'ss"), std::string::npos);
  EXPECT_EQ(item.mJsonText.find("expirationTime"), std::string::npos);
  // Keys in byte order; the password's stored form is Base64.
  const std::string prefix =
      "{\"couchport\":5984,\"httpport\":8080,\"pglogin\":\"replicator\",\"pgport\":5432,"
      "\"pgpwdciphered\":\"";
  EXPECT_EQ(item.mJsonText.substr(0, prefix.size()), prefix);
  EXPECT_NE(item.mJsonText.find("\",\"replicationtype\":1,\"sourcedescriptor\":\"src-a\","
                                "\"tags\":[\"zone:b\",\"zone:a\"],\"url\":\"10.0.0.7\"}"),
            std::string::npos)
      << item.mJsonText;
  // The item also keeps the content as a map, from which the signing form is rebuilt below.
  EXPECT_EQ(item.mContent.getValue("sourcedescriptor", "").toString(), "src-a");

  // The signature is the HMAC-SHA-512 of the signing form with the phrase
  // and the seed as key.
  qz::qzVariant::qzVariantMapImpl signing = item.mContent;
  // The signing form differs from the stored one in three keys: the ciphered password goes out,
  // the clear password and the expiry time come in. The signature thus protects two values that
  // the stored text does not show.
  signing.remove("pgpwdciphered");
  signing["pgpwd"] = "pa'ss\"word";
  signing["expirationTime"] = static_cast<std::int64_t>(1900000000);
  std::string text;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(signing, text, false));
  // The phrase enters the key as its text, followed by the seed, and not as the bytes its digits
  // stand for.
  const std::string key = std::string(kPhrase) + kSeed;
  std::vector<std::uint8_t> mac;
  ASSERT_TRUE(qz::ComputeHmac(qz::HASH_SHA512, key.data(), key.size(), text.data(), text.size(), mac));
  EXPECT_EQ(std::vector<char>(mac.begin(), mac.end()), item.mSignature);

  // Both forms byte for byte as other processes read them, worked out with
  // `openssl enc -aes-256-cbc` (IV the MD5 of the seed, the MD5 of the
  // password after it, header 0x86) and `openssl dgst -sha512 -hmac`.
  EXPECT_EQ(item.mJsonText,
            "{\"couchport\":5984,\"httpport\":8080,\"pglogin\":\"replicator\",\"pgport\":5432,"
            "\"pgpwdciphered\":\"hnzRwC4QjEjrTSQWTY5uWRJfY38WtV1KYMyF4BomjKeZ\",\"replicationtype\":1,"
            "\"sourcedescriptor\":\"src-a\",\"tags\":[\"zone:b\",\"zone:a\"],\"url\":\"10.0.0.7\"}");
  std::string signatureHex;
  qz::qzStringUtils::ToHex(item.mSignature.data(), item.mSignature.size(), signatureHex);
  EXPECT_EQ(signatureHex, "904437b29a3d5e9ed3a78eb7de5c53e4453d5194c2d75df780497112829ce2d6"
                          "518fb707c2d0ae818a232a0f6efa66a2137af419ab1582477c2761bb4eb0f205");

  // Another password, another signature.
  tProxySourceItem other;
  // Same seed and same expiry, so the password alone accounts for the difference.
  ASSERT_TRUE(Source("src-a", 5432, "another").computeSignature(kSeed, 1900000000, other));
  EXPECT_NE(other.mSignature, item.mSignature);
}

TEST_F(SourceRecordTest, RowsTable) {
  const std::int64_t until = qz::jwt::NowSec() + 3600;
  const tProxySourceInfo source = Source("src-a");
  const Row good = rowOf(source, until);
  Row otherValidity = good;
  // One second more than was signed, while the JSON and the signature stay untouched.
  otherValidity.validUntil = until + 1;
  Row otherPassword = good;
  // Combines the good JSON with the signature made for another password.
  otherPassword.signature = rowOf(Source("src-a", 5432, "another"), until).signature;
  Row expired = good;
  // Just the flag changes; validUntil stays as signed, so the signature must still hold.
  expired.valid = false;
  Row plain = good;
  plain.columns = 2;
  Row threeColumns = good;
  threeColumns.columns = 3;
  auto edited = [&](const std::string& from, const std::string& to) {
    Row row = good;
    // Replaces the first match. The searched text must occur in the row, otherwise find returns
    // npos and replace throws.
    row.json.replace(row.json.find(from), from.size(), to);
    return row;
  };
  const Row noCiphered = edited("\"pgpwdciphered\"", "\"pgpwdcipher\"");
  const Row numericDescriptor = edited("\"src-a\"", "12");
  Row numericTag = edited("\"zone:a\"", "7");
  // Read in the plain layout, which has no signature to fail, so the wrong tag type itself is what
  // gets tested.
  numericTag.columns = 2;
  Row badJson = good;
  badJson.json = "{\"sourcedescriptor\":";
  Row notBase64 = good;
  // The searched text is 16 characters long, 13 for the key and 3 for the quotes and colon. The
  // offset therefore hits the first character of the ciphered value, and * is not in the Base64
  // alphabet.
  notBase64.json.replace(notBase64.json.find("pgpwdciphered\":\"") + 16, 1, "*");

  // How much of the source the reader fills in: nothing, the descriptor alone, or all fields.
  enum Filled { kNothing, kDescriptor, kAll };
  struct Case {
    const char* name;
    Row row;
    bool signedLayout;
    bool result;
    Filled filled;
    bool valid;
    bool signatureValid;
  };
  // A true result does not mean a usable source: a failed signature or an expired row still
  // returns true with just the descriptor filled. False stands for a row whose shape or content
  // cannot be read.
  const Case cases[] = {
      {"good", good, true, true, kAll, true, true},
      {"another validity", otherValidity, true, true, kDescriptor, true, false},
      {"another password", otherPassword, true, true, kDescriptor, true, false},
      {"expired", expired, true, true, kDescriptor, false, true},
      {"plain", plain, false, true, kAll, false, false},
      {"three columns signed", threeColumns, true, false, kNothing, false, false},
      {"three columns plain", threeColumns, false, false, kNothing, false, false},
      {"plain read as signed", plain, true, false, kNothing, false, false},
      {"no pgpwdciphered", noCiphered, true, false, kDescriptor, true, false},
      {"numeric descriptor", numericDescriptor, true, false, kNothing, true, false},
      {"numeric tag", numericTag, false, false, kAll, false, false},
      {"bad json", badJson, true, false, kNothing, true, false},
      {"not base64", notBase64, true, true, kDescriptor, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tProxySourceInfo read;
    // A value no row here contains, so an untouched source can be told from one reset to 0.
    read.mProxySourceId = -5;
    ASSERT_EQ(this->read(c.row, c.signedLayout, read), c.result);
    // Picks the rows whose column count does not fit the layout. For a plain row read as signed,
    // true != false holds and the source must be untouched; for a plain row read as plain, true !=
    // true does not hold and the checks go on.
    if (c.row.columns == 3 || (c.row.columns == 2) != !c.signedLayout) {
      EXPECT_EQ(read.mProxySourceId, -5) << "untouched";
      continue;
    }
    // A signed row has no id column, so the id becomes 0; a plain row brings its 42.
    EXPECT_EQ(read.mProxySourceId, c.signedLayout ? 0 : 42);
    EXPECT_EQ(read.mIsValid, c.valid);
    EXPECT_EQ(read.mIsSignatureValid, c.signatureValid);
    EXPECT_EQ(read.mSourceDescriptor, c.filled == kNothing ? "" : "src-a");
    EXPECT_EQ(read.mConnectionParameters.mHost, c.filled == kAll ? "10.0.0.7" : "127.0.0.1");
    if (c.filled == kAll) {
      EXPECT_EQ(read.mConnectionParameters.mPassword, "pa'ss\"word");
      // The numeric tag is the case that needs c.result here: the connection fields are filled,
      // but the tags differ and the read reports false.
      EXPECT_EQ(read.equalsNoExpTime(source), c.result);
      // The connection to a source verifies the server (verify-full).
      EXPECT_EQ(read.mConnectionParameters.mSslRequired, c.result);
    } else {
      // An expired or wrongly signed row must not hand out a password, even though its descriptor
      // is known.
      EXPECT_TRUE(read.mConnectionParameters.mPassword.empty());
      EXPECT_FALSE(read.mConnectionParameters.mSslRequired);
    }
  }
}

TEST_F(SourceRecordTest, WithoutAUsablePhraseOnlyTheDescriptorComesBack) {
  // The first digit becomes a g, so the phrase is no longer hexadecimal.
  mHome.setPhrase(std::string(kPhrase).replace(0, 1, "g"));
  const Row row = rowOf(Source("src-a"), qz::jwt::NowSec() + 60);
  // Signing still succeeds, but the password cannot be ciphered and is stored as an empty string.
  EXPECT_NE(row.json.find("\"pgpwdciphered\":\"\""), std::string::npos) << row.json;
  tProxySourceInfo read;
  // Preset to true, so the check below proves that the reader clears it.
  read.mIsSignatureValid = true;
  ASSERT_TRUE(this->read(row, true, read));
  EXPECT_EQ(read.mSourceDescriptor, "src-a");
  // The signature was made over the clear password. With an empty stored form the reader cannot
  // get that password back, so the signing text differs.
  EXPECT_FALSE(read.mIsSignatureValid);
  EXPECT_TRUE(read.mConnectionParameters.mUser.empty());
}

TEST_F(SourceRecordTest, AFailedSignatureLeavesNoClearPasswordInTheItem) {
  // No phrase and no seed: no signing key.
  mHome.setPhrase("");
  tProxySourceItem item;
  qztest::LogCapture log;
  EXPECT_FALSE(Source("src-a").computeSignature("", 1900000000, item));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Failed to create Hash for Proxy sources (hmac error)"));
  // The signing form holds the clear password under pgpwd, and a failure must not leave it in the
  // item the caller keeps.
  EXPECT_FALSE(item.mContent.contains("pgpwd"));
  EXPECT_EQ(item.mJsonText.find("pa'ss"), std::string::npos);
}

TEST(SourceRecordEquality, EqualityIgnoresTheValidityIdsFlagsAndDatabase) {
  using Edit = void (*)(tProxySourceInfo&);
  struct Case {
    const char* name;
    Edit edit;
    bool equal;
  };
  // Each entry starts from a fresh source and edits it. Fields that describe the row or the way of
  // connecting leave it equal, fields that describe the source itself do not.
  const Case cases[] = {
      {"id", [](tProxySourceInfo& s) { s.mProxySourceId = 9; }, true},
      {"flags", [](tProxySourceInfo& s) { s.mIsValid = s.mIsSignatureValid = true; }, true},
      {"database", [](tProxySourceInfo& s) { s.mConnectionParameters.mDbName = "other"; }, true},
      {"ssl", [](tProxySourceInfo& s) { s.mConnectionParameters.mSslRequired = true; }, true},
      {"descriptor", [](tProxySourceInfo& s) { s.mSourceDescriptor = "x"; }, false},
      {"password", [](tProxySourceInfo& s) { s.mConnectionParameters.mPassword = "x"; }, false},
      {"host", [](tProxySourceInfo& s) { s.mConnectionParameters.mHost = "x"; }, false},
      {"port", [](tProxySourceInfo& s) { s.mConnectionParameters.mPort = 1; }, false},
      {"user", [](tProxySourceInfo& s) { s.mConnectionParameters.mUser = "x"; }, false},
      {"couch", [](tProxySourceInfo& s) { s.mCouchPort = 1; }, false},
      {"http", [](tProxySourceInfo& s) { s.mHttpPort = 1; }, false},
      {"type", [](tProxySourceInfo& s) { s.mReplicationType = 2; }, false},
      {"tag order", [](tProxySourceInfo& s) { std::swap(s.mTags[0], s.mTags[1]); }, false},
      {"one tag more", [](tProxySourceInfo& s) { s.mTags.push_back("x"); }, false},
  };
  for (const Case& c : cases) {
    // A new copy per case keeps an earlier edit from hiding the effect of a later one.
    tProxySourceInfo edited = Source("src-a");
    c.edit(edited);
    EXPECT_EQ(edited.equalsNoExpTime(Source("src-a")), c.equal) << c.name;
  }
  kv::proxy::tProxySource a;
  a.mTextList = {"x"};
  kv::proxy::tProxySource b = a;
  EXPECT_EQ(a, b);
  // Unlike equalsNoExpTime, this type is compared with its operators, and mKind counts.
  b.mKind = 3;
  EXPECT_NE(a, b);
}

class SourceListTest : public proxytest::ProxyDbExtendedTest {
protected:
  void SetUp() override {
    // The phrase is set before the database opens, since storing and reading the list depend on
    // it.
    mHome.setPhrase(kPhrase);
    open(kv::proxy::PR_Replicating);
  }
  // Every row as "id|validuntil|signature hex", in id order.
  std::vector<std::string> rows() {
    // string_agg over an empty table yields null, which arrives here as an empty text and gives an
    // empty vector.
    const std::string joined = ProxySql(
        "SELECT string_agg(proxysourceid || '|' || validuntil || '|' || encode(signature, 'hex'), "
        "',' ORDER BY proxysourceid) FROM \"ProxyAdministration\".\"Sources\"");
    std::vector<std::string> out;
    std::size_t start = 0;
    while (!joined.empty() && start <= joined.size()) {
      // The last entry has no comma after it, so the end of the text stands in. For "1|x,2|y" the
      // first pass cuts at 3 and the second at 7; start then becomes 8 and the loop ends.
      const std::size_t comma = std::min(joined.find(',', start), joined.size());
      out.push_back(joined.substr(start, comma - start));
      start = comma + 1;
    }
    return out;
  }
  static std::string idOf(const std::string& row) { return row.substr(0, row.find('|')); }
  std::vector<tProxySourceInfo> read(const std::string& seed = kSeed) {
    // Starts with one element, so a reader that appended instead of replacing would return one
    // source too many.
    std::vector<tProxySourceInfo> sources(1);
    EXPECT_TRUE(mDb.getSourceList(sources, seed));
    return sources;
  }
};

TEST_F(SourceListTest, AListComesBackCheckedAndTheSameListIsOnlyRefreshed) {
  std::vector<tProxySourceInfo> sources = {Source("src-b"), Source("src-a", 6543), Source("src-c")};
  ASSERT_TRUE(mDb.setSourceList(sources, kSeed, 3600));
  // The change notice arrives asynchronously, so the test waits for it. Taking it also resets the
  // flag, which the later check for no notice needs.
  EXPECT_TRUE(qzpgtest::WaitFor([&] { return mDb.takeSourcesChanged(); }));
  const std::vector<std::string> before = rows();
  ASSERT_EQ(before.size(), 3u);

  std::vector<tProxySourceInfo> back = read();
  ASSERT_EQ(back.size(), 3u);
  for (const tProxySourceInfo& source : back) {
    SCOPED_TRACE(source.mSourceDescriptor);
    EXPECT_TRUE(source.mIsValid);
    EXPECT_TRUE(source.mIsSignatureValid);
    EXPECT_EQ(source.mConnectionParameters.mPassword, "pa'ss\"word");
    // Matched by descriptor, because the order of the returned list is not assumed.
    const auto given = std::find_if(sources.begin(), sources.end(), [&](const tProxySourceInfo& s) {
      return s.mSourceDescriptor == source.mSourceDescriptor;
    });
    ASSERT_NE(given, sources.end());
    EXPECT_TRUE(source.equalsNoExpTime(*given));
  }

  // The same sources in another order: new validity and signatures, the
  // same rows, no notification.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // Distinct descriptors in another order count as the same list, so the rows are updated in
  // place.
  std::vector<tProxySourceInfo> again = {Source("src-c"), Source("src-b"), Source("src-a", 6543)};
  ASSERT_TRUE(mDb.setSourceList(again, kSeed, 7200));
  const std::vector<std::string> after = rows();
  ASSERT_EQ(after.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(idOf(after[i]), idOf(before[i]));
    // The id is the same but the whole row text differs, because the validity and the signature
    // were renewed.
    EXPECT_NE(after[i], before[i]);
  }
  for (const tProxySourceInfo& source : again)
    EXPECT_NE(std::find_if(before.begin(), before.end(), [&](const std::string& row) {
                // setSourceList writes the row ids back into the caller's vector, here the ids of
                // the rows that were kept.
                return idOf(row) == std::to_string(source.mProxySourceId);
              }),
              before.end());
  ProxySql("SELECT 1");
  // A notice that must not come cannot be waited for, so a short pause gives a wrong one time to
  // arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(mDb.takeSourcesChanged());
  for (const tProxySourceInfo& source : read()) EXPECT_TRUE(source.mIsSignatureValid);
}

TEST_F(SourceListTest, ChangedListsReplaceEveryRow) {
  struct Case {
    const char* name;
    std::vector<tProxySourceInfo> stored;
    std::vector<tProxySourceInfo> given;
  };
  // In the duplicated entry case both lists have two elements and each given one is found among
  // the stored, so comparing size and membership is not enough. Two rows sharing a descriptor are
  // replaced even when their contents merely change places, unlike the reordered list of the test
  // before.
  const Case cases[] = {
      {"one port", {Source("a"), Source("b")}, {Source("a"), Source("b", 1)}},
      {"one more", {Source("a")}, {Source("a"), Source("b")}},
      {"a duplicated entry", {Source("a"), Source("b")}, {Source("a"), Source("a")}},
      {"two rows of one descriptor", {Source("a"), Source("a", 1)}, {Source("a", 1), Source("a")}},
      {"empty list", {Source("a"), Source("b")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied because setSourceList writes ids into its argument, while the table of cases is
    // const.
    std::vector<tProxySourceInfo> stored = c.stored;
    ASSERT_TRUE(mDb.setSourceList(stored, kSeed, 3600));
    const std::vector<std::string> before = rows();
    ASSERT_EQ(before.size(), c.stored.size());
    // Takes the notice of the first store, so the next wait cannot be satisfied by it.
    EXPECT_TRUE(qzpgtest::WaitFor([&] { return mDb.takeSourcesChanged(); }));
    std::vector<tProxySourceInfo> given = c.given;
    ASSERT_TRUE(mDb.setSourceList(given, kSeed, 3600));
    EXPECT_TRUE(qzpgtest::WaitFor([&] { return mDb.takeSourcesChanged(); }));
    const std::vector<std::string> after = c.given.empty() ? std::vector<std::string>() : rows();
    ASSERT_EQ(after.size(), c.given.size());
    // Replacement covers the unchanged sources as well: in the case of one port, a also gets a new
    // id.
    for (const std::string& row : after)
      for (const std::string& old : before) EXPECT_NE(idOf(row), idOf(old));
    std::vector<tProxySourceInfo> back = read();
    ASSERT_EQ(back.size(), c.given.size());
    for (const tProxySourceInfo& source : back) EXPECT_TRUE(source.mIsSignatureValid);
    std::vector<tProxySourceInfo> none;
    // Empties the table so the next case starts from nothing; its own notice is then taken without
    // checking, because the table may already be empty.
    ASSERT_TRUE(mDb.setSourceList(none, kSeed, 3600));
    mDb.takeSourcesChanged();
  }
  // An empty list on an empty table runs nothing: a statement trigger that
  // refuses every DELETE, even of no row, stays silent.
  ProxySql("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
           "LANGUAGE plpgsql; CREATE TRIGGER refuse BEFORE DELETE OR TRUNCATE ON "
           "\"ProxyAdministration\".\"Sources\" EXECUTE FUNCTION refuse()");
  // Proves that the trigger does fire on an empty table; without this, the silence below would
  // show nothing.
  ASSERT_EQ(ProxySql("DELETE FROM \"ProxyAdministration\".\"Sources\""), "ERROR");
  std::vector<tProxySourceInfo> none;
  EXPECT_TRUE(mDb.setSourceList(none, kSeed, 3600));
  EXPECT_TRUE(rows().empty());
}

TEST_F(SourceListTest, ExpiryAndTheSeedShowInTheFlags) {
  std::vector<tProxySourceInfo> sources = {Source("a"), Source("b")};
  // A lifetime of 0 seconds, so the rows have run out once the pause is over.
  ASSERT_TRUE(mDb.setSourceList(sources, kSeed, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  for (const tProxySourceInfo& source : read()) {
    EXPECT_FALSE(source.mIsValid);
    // Expiry and signature are judged apart: an expired row can still be signed correctly, yet its
    // password stays withheld.
    EXPECT_TRUE(source.mIsSignatureValid);
    EXPECT_TRUE(source.mConnectionParameters.mPassword.empty());
  }
  ASSERT_TRUE(mDb.setSourceList(sources, kSeed, 3600));
  // The seed is part of the signing key, so another seed fails the signature while the validity
  // stays true.
  const std::vector<tProxySourceInfo> other = read("another seed");
  ASSERT_EQ(other.size(), 2u);
  for (const tProxySourceInfo& source : other) {
    EXPECT_TRUE(source.mIsValid);
    EXPECT_FALSE(source.mIsSignatureValid);
    EXPECT_FALSE(source.mSourceDescriptor.empty());
    EXPECT_TRUE(source.mConnectionParameters.mUser.empty());
  }
  // A row that cannot be read is skipped.
  ProxySql("INSERT INTO \"ProxyAdministration\".\"Sources\" (proxysource, validuntil, signature) "
           "VALUES ('{\"x\":1}', now(), '')");
  // Three rows are stored now. The unreadable one is left out, and the call still succeeds.
  EXPECT_EQ(read().size(), 2u);
}

TEST_F(SourceListTest, FailuresLeaveTheTableAsItWas) {
  std::vector<tProxySourceInfo> sources = {Source("a")};
  ASSERT_TRUE(mDb.setSourceList(sources, kSeed, 3600));
  const std::vector<std::string> before = rows();
  // No phrase and no seed: no signing key, nothing is stored.
  mHome.setPhrase("");
  {
    qztest::LogCapture log;
    std::vector<tProxySourceInfo> other = {Source("b")};
    // Signing fails before the table is touched, which the comparison of ids, validity and
    // signatures below confirms.
    EXPECT_FALSE(mDb.setSourceList(other, "", 3600));
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Failed to create Hash for Proxy sources (hmac error)"));
  }
  EXPECT_EQ(rows(), before);
  // Without the table the queries themselves fail, which tests the other kind of error.
  ProxySql("DROP TABLE \"ProxyAdministration\".\"Sources\"");
  qztest::LogCapture log;
  std::vector<tProxySourceInfo> back(1);
  EXPECT_FALSE(mDb.getSourceList(back, kSeed));
  // A failed read empties the vector too, so its earlier element cannot pass for a result.
  EXPECT_TRUE(back.empty());
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to retrieve source list "));
  EXPECT_FALSE(mDb.setSourceList(sources, kSeed, 3600));
  // Storing starts by reading the old list to compare with, and that is the step that fails here.
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Failed to refresh source list (get old list)"));
}

TEST_F(SourceListTest, TheHubsLocalProxyHasNoSources) {
  // Opens the database again in a role for which the source list is skipped.
  open(kv::proxy::PR_Verdance);
  std::vector<tProxySourceInfo> sources = {Source("a")};
  EXPECT_TRUE(mDb.setSourceList(sources, kSeed, 3600));
  // Success without effect: the id is still 0, because no row was written.
  EXPECT_EQ(sources[0].mProxySourceId, 0);
  std::vector<tProxySourceInfo> back(2);
  EXPECT_TRUE(mDb.getSourceList(back, kSeed));
  // Both preset elements are removed, so the caller sees an empty list and not its own leftovers.
  EXPECT_TRUE(back.empty());
  mDb.closeProxyConnection();
  // The quiet success needs an open connection; once it is closed, both calls fail in this role
  // too.
  EXPECT_FALSE(mDb.getSourceList(back, kSeed));
  EXPECT_FALSE(mDb.setSourceList(sources, kSeed, 3600));
}

} // namespace

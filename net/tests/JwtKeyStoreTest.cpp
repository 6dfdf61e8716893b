/*
 * Checks a key store that downloads a JSON key set over HTTP, turns its entries into public keys
 * and caches them by id. Most tests post a key set to the loopback server, look keys up through
 * the store or a token verifier, and then ask the server how often the set was fetched. That count
 * shows what came from the cache. The fixture's clock is moved by hand, so expiry and the pause
 * between fetches are tested without waiting. Log lines are captured where a failure shows there
 * rather than in the lookup's error text.
 */
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <HttpKit/JwtKeyStore.h>
#include <HttpKit/JwtVerifier.h>
#include <JsonKit/Json2Variant.h>

#include "HttpKitTestServer.h"
#include "JwtKeyStoreAccess.h"
#include "JwtTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

using namespace qz::jwt;
using Map = qz::qzVariant::qzVariantMapImpl;
using qztest::TestServer;

namespace {

// Time base for the token claims. It has nothing to do with the fixture's clock, which starts at
// 5000 and governs the cache.
constexpr std::int64_t kT = 1700000000;

// A key store over a key set the test server holds under the test's name,
// with a clock the test moves.
class KeySetFixture {
public:
  // The set is posted before any lookup, so the first fetch finds it. The clock callback holds a
  // pointer to this fixture, which therefore must stay where it was built.
  explicit KeySetFixture(const std::string& keySetJson)
      : mName(qztest::TestTag()),
        mStore(mPool, TestServer::At(TestServer::Get().mHttp, "keyset/" + mName), true,
               qz::http::PP_NoProxy, qz::Url(qz::Url::CS_Empty)) {
    store(keySetJson);
    mStore.setClock([this] { return mNow; });
  }
  // Can be called again to replace the set under the same name; the store notices at its next
  // fetch.
  void store(const std::string& keySetJson) {
    qz::http::HttpConnection connection;
    EXPECT_TRUE(qz::http::HttpHelpers::HttpPost(
        connection, TestServer::At(TestServer::Get().mHttp, "keyset/" + mName), keySetJson, 200));
  }
  // Asks under a path of its own, so reading the counter does not raise it.
  int fetches() {
    qz::http::HttpConnection connection;
    Map answer;
    EXPECT_TRUE(qz::http::HttpGetJsonMap(
        connection, TestServer::At(TestServer::Get().mHttp, "keysetfetches/" + mName), answer));
    return static_cast<int>(answer["count"].toInteger());
  }
  // Expects the lookup to fail and returns the reason. The lookup is a real one and may cause a
  // fetch, which several tests rely on.
  std::string errorOf(const std::string& id, Alg alg) {
    std::string error;
    EXPECT_EQ(mStore.getKeyFromId(id, alg, &error), nullptr) << id;
    return error;
  }

  // The order of these members matters: mStore is built from mName and mPool, and so has to come
  // after both.
  std::string mName;
  qz::http::HttpConnectionPool mPool;
  KeyStore mStore;
  std::int64_t mNow = 5000;
};

Map Jwk(const std::string& file, const std::string& kid) {
  Map jwk;
  EXPECT_TRUE(qz::json::ParseJsonMap(qztest::Peer("jwk " + file + " " + kid), jwk));
  return jwk;
}

std::string KeySet(const std::vector<qz::qzVariant>& keys) {
  qz::qzVariant::qzVariantListImpl list;
  for (const auto& key : keys) list.push_back(key);
  Map set;
  set["keys"] = list;
  std::string text;
  qz::json::Json2Variant::Convert(set, text, false);
  return text;
}

// Takes the map by value, so the caller's key stays unchanged and can serve as the base of many
// cases. A null value, written {} by the callers, removes the field.
Map With(Map jwk, const std::string& name, const qz::qzVariant& value) {
  if (value.isNull())
    jwk.remove(name);
  else
    jwk[name] = value;
  return jwk;
}

} // namespace

// A key marked RS256 also checks an RS512 token, and the one EC key checks ES256 and ES384, since
// a key is bound to its family and not to one algorithm. Five tokens are checked with a single
// fetch.
TEST(JwtKeyStoreTest, FetchedKeysServeTheirWholeFamily) {
  const auto& files = qztest::TestKeys::Get();
  Map rsa = With(Jwk(files.mRsaPrivate, "rsa"), "alg", "RS256");
  Map ec = Jwk(files.mEcPublic, "ec");
  KeySetFixture fixture(KeySet({rsa, ec}));
  Verifier verifier;
  verifier.setClientInfo("", &fixture.mStore, kAsymmetricAlgs, false);
  const auto rsaPrivate = qztest::RsaPrivate("rsa");
  const qztest::EcKeyWithId ecPrivate(qz::AsymmetricKey::PRIVATE_KEY, files.mEcPrivate, "ec");
  for (Alg alg : {A_RS256, A_RS512, A_ES256, A_ES384}) {
    Map claims;
    claims["iat"] = kT;
    claims["exp"] = kT + 60;
    std::string token;
    ASSERT_TRUE(CreateSignedJwt(claims, (alg & kRsaAlgs) ? static_cast<const qz::AsymmetricKey&>(*rsaPrivate)
                                                         : ecPrivate,
                                alg, token));
    Map out;
    Verifier::RejectCause cause = Verifier::RC_InternalError;
    EXPECT_TRUE(verifier.validateJwtWithTimeBase(token, out, kT, &cause)) << AlgToString(alg);
  }
  // The issuer's own ES256 token checks against the fetched key too.
  const std::string theirs = qztest::Peer("sign ES256 " + files.mEcPrivate + " " +
                                          qztest::Quote(R"({"exp":1700000060,"iat":1700000000})") + " ec");
  Map out;
  EXPECT_TRUE(verifier.validateJwtWithTimeBase(theirs, out, kT));
  EXPECT_EQ(fixture.fetches(), 1);
  // A wrong family is refused from the cached entry: the fetch count stays at 1.
  EXPECT_EQ(fixture.errorOf("rsa", A_ES256), "Key {rsa} ( is not meant for the algorithm ES256");
  EXPECT_EQ(fixture.fetches(), 1);
}

// Each case bends a valid RSA or EC key in one or two fields and names the rejection text it must
// give. All cases travel in one key set, told apart by the kid added below. For "off-curve" the y
// coordinate is replaced by x, which gives a point that does not lie on the curve.
TEST(JwtKeyStoreTest, EveryFieldIsChecked) {
  const auto& files = qztest::TestKeys::Get();
  const Map rsa = Jwk(files.mRsaPublic, "x");
  const Map ec = Jwk(files.mEcPublic, "x");
  qz::qzVariant::qzVariantListImpl ops;
  ops.push_back("verify");
  struct Case {
    std::string id;
    Map jwk;
    std::string rejection;
  };
  const std::vector<Case> cases = {
      {"enc", With(rsa, "use", "enc"), "Rejected (key is not meant for signature validation)"},
      {"ops-list", With(With(rsa, "use", {}), "key_ops", ops), "Rejected (no field \"use\" or \"key_ops\")"},
      {"ops-sign", With(With(rsa, "use", {}), "key_ops", "sign"),
       "Rejected (key is not meant for signature validation)"},
      {"bad-alg", With(rsa, "alg", "XS256"), "Rejected ( 'XS256' unsupported value for 'alg' field)"},
      {"no-n", With(rsa, "n", {}), "Rejected (RSA n or e parameters are invalid)"},
      {"bad-e", With(rsa, "e", "*"), "Rejected (RSA n or e parameters are invalid)"},
      {"rsa-es", With(rsa, "alg", "ES256"), "Rejected (mismatch between \"alg\" and \"kty\")"},
      {"short", With(rsa, "n", "AQAB"), ""}, // the key error text follows
      {"ec-rs", With(ec, "alg", "RS256"), "Rejected (mismatch between \"alg\" and \"kty\")"},
      {"k1", With(ec, "crv", "secp256k1"), "Rejected (unrecognised ECDSA curve specified in \"crv\")"},
      {"no-y", With(ec, "y", ""), "Rejected (ECDSA crv, x, or y parameters are invalid)"},
      {"off-curve", With(ec, "y", ec.find("x")->second), ""},
      {"oct", With(With(rsa, "kty", "oct"), "k", "c2VjcmV0"), "Rejected (key is symmetric)"},
      {"no-kty", With(rsa, "kty", {}), "Rejected (invalid field \"kty\")"},
  };
  std::vector<qz::qzVariant> keys;
  for (const Case& c : cases) keys.emplace_back(With(c.jwk, "kid", c.id));
  // These two entries have no usable kid, so no lookup can report them; they show up in the log
  // counts at the end.
  keys.emplace_back("not an object");
  keys.emplace_back(With(rsa, "kid", {}));
  // Capturing starts before the first lookup, because that is when the set is fetched and its
  // entries are judged.
  qztest::LogCapture log;
  KeySetFixture fixture(KeySet(keys));
  for (const Case& c : cases) {
    const std::string error = fixture.errorOf(c.id, A_RS256);
    const std::string prefix = "Key {" + c.id + "} is invalid : ";
    if (!c.rejection.empty()) {
      EXPECT_EQ(error, prefix + c.rejection);
    } else {
      // Where the case names no text, the rest comes from the key parser, so just the start is
      // compared.
      EXPECT_EQ(error.rfind(prefix + "Rejected (", 0), 0u) << error;
    }
  }
  EXPECT_EQ(fixture.fetches(), 1); // rejected ids are cached too
  EXPECT_EQ(log.count("Ignoring malformed json list element"), 1);
  EXPECT_EQ(log.count("Missing kid in json list element"), 1);
}

// Follows the fetch counter through the life of one key. Two rules meet here: an unknown id may
// cause a fetch once per interval, and a cached key is fetched again after its lifetime.
TEST(JwtKeyStoreTest, RefetchesAreBoundedAndKeysExpire) {
  const auto& files = qztest::TestKeys::Get();
  KeySetFixture fixture(KeySet({Jwk(files.mRsaPublic, "rsa")}));
  ASSERT_NE(fixture.mStore.getKeyFromId("rsa", A_RS256, nullptr), nullptr);
  EXPECT_EQ(fixture.fetches(), 1);
  // Forged ids: one fetch a minute at most, whatever they are.
  for (int i = 0; i < 1000; ++i)
    EXPECT_EQ(fixture.errorOf("forged-" + std::to_string(i), A_RS256),
              "No such key {forged-" + std::to_string(i) + "}");
  EXPECT_EQ(fixture.fetches(), 1);
  // Exactly one interval after the first fetch is enough, so the limit itself already allows the
  // next one.
  fixture.mNow += KeyStore::kRefetchIntervalSec;
  fixture.errorOf("forged", A_RS256);
  EXPECT_EQ(fixture.fetches(), 2);
  // Twelve hours after it was cached the key is still served, one second later fetched again.
  fixture.mNow = 5000 + KeyStore::kLifetimeSec;
  EXPECT_NE(fixture.mStore.getKeyFromId("rsa", A_RS256, nullptr), nullptr);
  EXPECT_EQ(fixture.fetches(), 2);
  // The lifetime includes its last second: at 5000 + kLifetimeSec the key was still served, one
  // second later it is fetched again and its age starts anew.
  fixture.mNow += 1;
  EXPECT_NE(fixture.mStore.getKeyFromId("rsa", A_RS256, nullptr), nullptr);
  EXPECT_EQ(fixture.fetches(), 3);
  // A forged id fetched the set shortly before the key's twelve hours ran out
  // (the set lists the key, whose entry stays as it was): the key is not lost
  // for the rest of the minute.
  fixture.mNow += KeyStore::kLifetimeSec - 10;
  fixture.errorOf("forged-late", A_RS256);
  EXPECT_EQ(fixture.fetches(), 4);
  // The key was cached one lifetime minus 10 seconds before the forged lookup, so now its age is
  // the lifetime plus 1 and it has expired. The last fetch is just 11 seconds old, yet the known
  // key gets its fetch.
  fixture.mNow += 11;
  EXPECT_NE(fixture.mStore.getKeyFromId("rsa", A_RS256, nullptr), nullptr);
  EXPECT_EQ(fixture.fetches(), 5);
  fixture.errorOf("forged-again", A_RS256); // the minute still holds for unknown ids
  EXPECT_EQ(fixture.fetches(), 5);
}

TEST(JwtKeyStoreTest, BadKeySetsAndFailedFetchesAreLogged) {
  qztest::LogCapture log;
  // Here "keys" is an object instead of a list, which is treated like a missing field.
  KeySetFixture fixture(R"({"keys":{"kid":"a"}})");
  EXPECT_EQ(fixture.errorOf("a", A_RS256), "No such key {a}");
  EXPECT_EQ(log.count("Missing json field \"keys\" in JWK key set"), 1);
  // Without this step the second lookup would fall within the interval and never reach the server
  // to see the new text.
  fixture.mNow += KeyStore::kRefetchIntervalSec;
  fixture.store("not json");
  fixture.errorOf("a", A_RS256);
  EXPECT_EQ(fixture.fetches(), 2);

  // A second store with its own fetch state, so its first lookup goes to the server at once.
  KeyStore missing(fixture.mPool, TestServer::At(TestServer::Get().mHttp, "status/404"), true,
                   qz::http::PP_NoProxy, qz::Url(qz::Url::CS_Empty));
  EXPECT_EQ(missing.getKeyFromId("a", A_RS256, nullptr), nullptr);
  int failures = 0;
  for (const auto& line : log.lines())
    if (line.type == qz::WARNING && line.message.rfind("Failed to query key from url ", 0) == 0 &&
        line.message.back() == '.')
      ++failures;
  EXPECT_EQ(failures, 2); // the text that is not JSON, then the 404
}

TEST(JwtKeyStoreTest, TruncatedKeySetsReadCleanly) {
  const auto& files = qztest::TestKeys::Get();
  const std::string text = KeySet({Jwk(files.mRsaPublic, "rsa"), Jwk(files.mEcPublic, "ec")});
  qz::http::HttpConnectionPool pool;
  qztest::LogCapture log; // the warnings of the partial sets
  int read = 0;
  for (std::size_t length = 0; length <= text.size(); ++length) {
    Map keySet;
    if (!qz::json::ParseJsonMap(text.substr(0, length), keySet)) continue;
    ++read;
    // A fresh store for each length, so nothing carries over from a shorter set. The parsed map is
    // handed to it directly and no key is looked up, so its URL plays no part.
    KeyStore store(pool, qz::Url("http://127.0.0.1:9/unused"), true, qz::http::PP_NoProxy,
                   qz::Url(qz::Url::CS_Empty));
    qz::jwt::impl::KeyStoreAccess::ReadKeySet(store, keySet);
  }
  EXPECT_EQ(read, 2); // the empty text and the whole set
}

TEST(JwtKeyStoreTest, TheIssuerIsVerifiedOverTls) {
  const auto& files = qztest::TestKeys::Get();
  KeySetFixture fixture(KeySet({Jwk(files.mRsaPublic, "rsa")}));
  struct Case {
    std::uint16_t port;
    bool checkCertificate;
    bool found;
  };
  // The same key set is read over HTTPS from two ports. The foreign certificate fails while
  // checking is on and passes when it is off, which shows that the certificate alone decides.
  for (const Case& c : {Case{TestServer::Get().mHttps, true, true},
                        Case{TestServer::Get().mForeign, true, false}, // unknown CA
                        Case{TestServer::Get().mForeign, false, true}}) {
    qztest::LogCapture log;
    // A new store per case, since a key cached by an earlier one would hide a failed connection.
    // The host is given as localhost rather than as the numeric address used elsewhere.
    KeyStore store(fixture.mPool,
                   TestServer::At(c.port, "keyset/" + fixture.mName, "", "https", "localhost"),
                   c.checkCertificate, qz::http::PP_NoProxy, qz::Url(qz::Url::CS_Empty));
    EXPECT_EQ(store.getKeyFromId("rsa", A_RS256, nullptr) != nullptr, c.found) << c.port;
    // A failed fetch leaves exactly one log line, a successful one none.
    EXPECT_EQ(log.lines().size(), c.found ? 0u : 1u);
  }
}

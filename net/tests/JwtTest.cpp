/*
 * Checks the making and verifying of JSON Web Tokens with shared secrets, RSA keys and elliptic
 * curve keys. Tokens are created by the library, built by hand or signed by a separate peer
 * program, and then go to a Verifier, whose reject cause tells which check stopped them.
 * setClientInfo has to come first: it sets the secret, the key store, the mask of accepted
 * algorithms and whether time checks are skipped, and until then no algorithm is accepted. Most
 * tests pass a fixed time base, so results do not depend on the day they run. Refusals are also
 * checked for their side effects on the caller's maps and strings.
 */
#include <HttpKit/Jwt.h>
#include <HttpKit/JwtLocalKeyStore.h>
#include <HttpKit/JwtVerifier.h>
#include <JsonKit/Json2Variant.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzOpenSSL/qzEllipticCurveKey.h>

#include "JwtTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace qz::jwt;
using Map = qz::qzVariant::qzVariantMapImpl;
using qztest::HandMadeHs256;
using qztest::Peer;
using qztest::Quote;

namespace {

const std::string kSecret = "a shared secret of reasonable length";
// The "now" of the tests with a fixed time base; claims are written as offsets from it.
constexpr std::int64_t kT = 1700000000;

// Leaves out nbf on purpose: creation has to add it.
Map Claims(std::int64_t iat, std::int64_t exp) {
  Map claims;
  claims["iat"] = iat;
  claims["exp"] = exp;
  claims["sub"] = "someone";
  return claims;
}

// Index 0 is the header, 1 the claims, 2 the signature. For "ab.cd.ef" and index 1 the start moves
// to 3, the next dot is at 5, and "cd" is returned. The token must have enough dots: past the last
// one, find gives npos, npos + 1 wraps to 0, and the first segment would come back.
std::string Segment(const std::string& token, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = token.find('.', start) + 1;
  const std::size_t end = token.find('.', start);
  return token.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A segment that is not unpadded URL-safe base64 fails the expectation here, so comparing the
// returned text also checks the encoding.
std::string Decoded(const std::string& segment) {
  std::string bytes;
  EXPECT_TRUE(qz::base64Decode(segment, bytes, qz::BASE64_URL_NO_PADDING));
  return bytes;
}

// Compact text with the fields in name order. Expected claims in these tests are written the same
// way, so that plain string comparison works.
std::string Json(const Map& map) {
  std::string text;
  qz::json::Json2Variant::Convert(map, text, false);
  return text;
}

} // namespace

// Algorithm names are read without regard to case, curve names are not. An unknown name gives
// A_None or 0, and a value without a name gives an empty text.
TEST(JwtTest, AlgorithmAndCurveNames) {
  EXPECT_EQ(StringToAlg("es512"), A_ES512);
  EXPECT_EQ(StringToAlg("Hs256"), A_HS256);
  for (const char* text : {"none", "HS 256", "", "RS1024"}) EXPECT_EQ(StringToAlg(text), A_None);
  EXPECT_EQ(AlgToString(A_RS384), "RS384");
  // 48 is 16 + 32, two algorithm bits at once. Such a mask is no single algorithm and has no name.
  EXPECT_EQ(AlgToString(static_cast<Alg>(48)), "");
  EXPECT_EQ(AlgToString(A_None), "");
  EXPECT_EQ(StringToCurve("P-521"), qz::CURVE_P521);
  EXPECT_EQ(StringToCurve("P-256"), qz::CURVE_P256);
  EXPECT_EQ(StringToCurve("p-256"), 0);
  // Each algorithm is one bit and each family three neighbouring bits: 16 + 32 + 64 = 112, 128 +
  // 256 + 512 = 896 and 1024 + 2048 + 4096 = 7168. Masks can therefore be combined with | and
  // tested with &.
  EXPECT_EQ(kHmacAlgs, 112);
  EXPECT_EQ(kRsaAlgs, 896);
  EXPECT_EQ(kEcdsaAlgs, 7168);
}

TEST(JwtTest, CreationCompletesAndBoundsTheClaims) {
  {
    Map claims = Claims(kT, kT + 600);
    std::string token;
    ASSERT_TRUE(CreateHashedJwt(claims, kSecret, A_HS256, token));
    ASSERT_EQ(std::count(token.begin(), token.end(), '.'), 2);
    EXPECT_EQ(Decoded(Segment(token, 0)), R"({"alg":"HS256","typ":"JWT"})");
    // The claims passed in had no nbf; it was filled in from iat.
    EXPECT_EQ(Decoded(Segment(token, 1)),
              R"({"exp":1700000600,"iat":1700000000,"nbf":1700000000,"sub":"someone"})");
    EXPECT_FALSE(Segment(token, 2).empty());
  }
  // A lifetime is accepted from 1 to 86400 seconds, both included.
  struct Range {
    std::int64_t lifetime;
    bool accepted;
    std::int64_t iat = kT;
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The last two ranges test the arithmetic. With iat = kMax - 10 the expiry is kMax itself, so
  // computing iat + 86400 would overflow. With iat = kMin and a lifetime of kMax, exp becomes -1,
  // an ordinary looking value whose distance from iat is still far too long.
  for (const Range& range : {Range{0, false}, Range{-5, false}, Range{86401, false},
                             Range{86400, true}, Range{1, true}, Range{10, true, kMax - 10},
                             Range{kMax, false, kMin}}) {
    qztest::LogCapture log;
    Map claims = Claims(range.iat, range.iat + range.lifetime);
    std::string token = "unchanged";
    EXPECT_EQ(CreateHashedJwt(claims, kSecret, A_HS256, token), range.accepted) << range.lifetime;
    EXPECT_EQ(log.count("Exp should be in range now + ]0;24h]"), range.accepted ? 0 : 1);
    if (!range.accepted) {
      // A refused creation must leave the output string as it was.
      EXPECT_EQ(token, "unchanged");
    }
  }
  {
    Map claims;
    // Without iat, creation takes the current time and writes it into the caller's map. The clock
    // may tick during the call, so the value is bounded by a reading before and one after.
    const std::int64_t before = NowSec();
    claims["exp"] = before + 60;
    std::string token;
    ASSERT_TRUE(CreateHashedJwt(claims, kSecret, A_HS512, token));
    EXPECT_GE(claims["iat"].toInteger(), before);
    EXPECT_LE(claims["iat"].toInteger(), NowSec());
    EXPECT_EQ(claims["nbf"], claims["iat"]);
  }
  {
    Map claims;
    claims["sub"] = "no expiry";
    std::string token;
    EXPECT_FALSE(CreateHashedJwt(claims, kSecret, A_HS256, token));
    // Creation without exp is refused before the map is completed, so neither time claim has been
    // added.
    EXPECT_FALSE(claims.contains("iat"));
    EXPECT_FALSE(claims.contains("nbf"));
  }
}

// One output string is passed to each refused call and compared once at the end, so any of them
// writing to it would show. The refusals cover an empty secret, an algorithm of another family,
// two algorithms at once and a public key used for signing.
TEST(JwtTest, CreationRefusesWrongSecretsKeysAndAlgorithms) {
  Map claims = Claims(kT, kT + 600);
  std::string token = "unchanged";
  EXPECT_FALSE(CreateHashedJwt(claims, "", A_HS256, token));
  EXPECT_FALSE(CreateHashedJwt(claims, kSecret, A_RS256, token));
  EXPECT_FALSE(CreateHashedJwt(claims, kSecret, static_cast<Alg>(A_HS256 | A_HS384), token));
  EXPECT_FALSE(CreateSignedJwt(claims, *qztest::RsaPublic("pub"), A_RS256, token));
  EXPECT_FALSE(CreateSignedJwt(claims, *qztest::RsaPrivate("priv"), A_HS256, token));
  // A key signs only tokens of its own family.
  EXPECT_FALSE(CreateSignedJwt(claims, *qztest::RsaPrivate("priv"), A_ES256, token));
  const qztest::EcKeyWithId ec(qz::AsymmetricKey::PRIVATE_KEY, qztest::TestKeys::Get().mEcPrivate, "ec");
  EXPECT_FALSE(CreateSignedJwt(claims, ec, A_RS256, token));
  EXPECT_EQ(token, "unchanged");
}

// Each HC_ flag copies one claim into the header, so that it can be read before the claims are
// decoded. Without flags the header holds just alg and typ.
TEST(JwtTest, HeaderFlagsCopyClaims) {
  Map claims = Claims(kT, kT + 600);
  claims["iss"] = "issuer";
  claims["aud"] = "audience";
  struct Case {
    int flags;
    std::string header;
  };
  for (const Case& c : {Case{0, R"({"alg":"HS256","typ":"JWT"})"},
                        Case{HC_Iss, R"({"alg":"HS256","iss":"issuer","typ":"JWT"})"},
                        Case{HC_Iss | HC_Sub | HC_Aud,
                             R"({"alg":"HS256","aud":"audience","iss":"issuer","sub":"someone","typ":"JWT"})"}}) {
    std::string token;
    ASSERT_TRUE(CreateHashedJwt(claims, kSecret, A_HS256, token, c.flags));
    EXPECT_EQ(Decoded(Segment(token, 0)), c.header) << c.flags;
  }
  std::string token;
  ASSERT_TRUE(CreateSignedJwt(claims, *qztest::RsaPrivate("rsa-7"), A_RS256, token));
  // The kid comes from the key's own id and needs no flag. Tokens made with a shared secret have
  // none, as the cases above show.
  EXPECT_EQ(Decoded(Segment(token, 0)), R"({"alg":"RS256","kid":"rsa-7","typ":"JWT"})");
}

// The lengths follow from the byte count. 32 bytes are 256 bits, at 6 bits a character 43
// characters without padding; 16 bytes give 32 hex digits, or 22 base64 characters for a salt.
TEST(JwtTest, RandomTextsAndScopes) {
  const std::string b64 = CreateRandB64String(32);
  EXPECT_EQ(b64.size(), 43u);
  EXPECT_EQ(b64.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  // A request for 0 bytes still gives two characters, the length one byte would have, so the text
  // is never empty. CreateSalt(0) differs and returns an empty text.
  EXPECT_EQ(CreateRandB64String(0).size(), 2u);
  // Two equal texts of 256 random bits are practically impossible, so a match would mean that the
  // bytes are not random.
  EXPECT_NE(CreateRandB64String(32), b64);
  const std::string hex = CreateRandHexString(16);
  EXPECT_EQ(hex.size(), 32u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(CreateRandHexString(0).size(), 2u);
  EXPECT_EQ(CreateSalt(0), "");
  const std::string salt = CreateSalt(16);
  EXPECT_EQ(salt.size(), 22u);
  EXPECT_EQ(salt.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
            std::string::npos);

  // Entries are trimmed and blank ones dropped. A blank inside an entry becomes %20, because a
  // plain space separates the scopes.
  EXPECT_EQ(StringListToScope({"read", "  ", " write ", "a b"}), "read write a%20b");
  // Quote and backslash are escaped as well, and other characters byte by byte of their UTF-8
  // form: the two bytes C3 A9 become %C3%A9.
  EXPECT_EQ(StringListToScope({"q\"uote", "back\\slash", "\xC3\xA9t\xC3\xA9"}),
            "q%22uote back%5Cslash %C3%A9t%C3%A9");
  qztest::LogCapture log;
  // An entry that is not valid UTF-8 is left out and logged; its neighbours are kept.
  EXPECT_EQ(StringListToScope({"ok", "bad\xFF", "fine"}), "ok fine");
  EXPECT_EQ(log.count("Fail to convert tag 'bad\xFF' to scope Invalid UTF-8"), 1);
}

TEST(JwtTest, HmacVerificationAndShapes) {
  Map claims = Claims(kT, kT + 600);
  std::string token;
  ASSERT_TRUE(CreateHashedJwt(claims, kSecret, A_HS256, token));
  Verifier verifier;
  Verifier::RejectCause cause = Verifier::RC_None;
  Map out;
  // Empties the claims before each call, so what a test finds in them afterwards was written by
  // that call.
  auto check = [&](const std::string& text) {
    out.clear();
    verifier.validateJwtWithTimeBase(text, out, kT, &cause);
    return cause;
  };
  EXPECT_EQ(check(token), Verifier::RC_UnsupportedAlg); // mask 0
  // The mask also names RS256 although there is no key store; an HS256 token needs just the
  // secret.
  verifier.setClientInfo(kSecret, nullptr, A_HS256 | A_RS256, false);
  EXPECT_EQ(check(token), Verifier::RC_None);
  EXPECT_EQ(out, claims);
  // An empty secret is reported as missing setup and not as a wrong signature. Otherwise a token
  // signed with an empty secret could match.
  verifier.setClientInfo("", nullptr, A_HS256, false);
  EXPECT_EQ(check(token), Verifier::RC_Uninitialized);
  verifier.setClientInfo("another secret", nullptr, A_HS256, false);
  EXPECT_EQ(check(token), Verifier::RC_SignatureMismatch);
  verifier.setClientInfo(kSecret, nullptr, A_HS256, false);
  // Keeps the trailing dot, so appending nothing gives an empty signature rather than a missing
  // segment.
  const std::string signedPart = token.substr(0, token.rfind('.') + 1);
  // An HS256 signature is 32 bytes in 43 characters, so the last character carries four signature
  // bits and two unused ones. A final 'A' turned into 'B' changes an unused bit alone, and that
  // has to be refused too.
  std::string flipped = token;
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
  struct Shape {
    std::string token;
    Verifier::RejectCause cause;
  };
  // Malformed means that a part is missing, empty, not decodable or not a JSON object, or that typ
  // is something other than JWT. The hand-made tokens carry correct signatures, so it is the
  // header that gets them refused. Their exp of 1 is long past, but the cause is not RC_Expired:
  // the header is judged before the times.
  const std::vector<Shape> shapes = {
      {flipped, Verifier::RC_SignatureMismatch},
      {signedPart, Verifier::RC_SignatureMismatch},              // empty signature
      {signedPart + "x", Verifier::RC_SignatureMismatch},        // shorter
      {"abc", Verifier::RC_Malformed},
      {Segment(token, 0) + "." + Segment(token, 1), Verifier::RC_Malformed},
      {Segment(token, 0) + ".." + Segment(token, 2), Verifier::RC_Malformed},
      {Segment(token, 0) + ".", Verifier::RC_Malformed},
      {"!!." + Segment(token, 1) + "." + Segment(token, 2), Verifier::RC_Malformed},
      {qztest::B64Url("[1]") + "." + Segment(token, 1) + ".x", Verifier::RC_Malformed},
      {HandMadeHs256(R"({"alg":"none","typ":"JWT"})", R"({"exp":1})", kSecret),
       Verifier::RC_UnsupportedAlg},
      {HandMadeHs256(R"({"alg":"HS384"})", R"({"exp":1})", kSecret), Verifier::RC_UnsupportedAlg},
      {HandMadeHs256(R"({"alg":"HS256","typ":"JWS"})", R"({"exp":1})", kSecret),
       Verifier::RC_Malformed},
  };
  for (const Shape& shape : shapes) {
    EXPECT_EQ(check(shape.token), shape.cause) << shape.token;
    // For each of these causes the caller's claims stay empty, unlike the time errors tested
    // further down.
    EXPECT_TRUE(out.empty()) << shape.token;
  }
  // "alg" "none" stays refused whatever the mask holds.
  verifier.setClientInfo(kSecret, nullptr, -1, false);
  EXPECT_EQ(check(qztest::B64Url(R"({"alg":"none"})") + "." + qztest::B64Url(R"({"exp":1})") + "."),
            Verifier::RC_UnsupportedAlg);
  EXPECT_EQ(Verifier::RejectCauseToString(Verifier::RC_SignatureMismatch), "jwt signature missmatch");
  // A value without a text of its own gets the general one, so a log line is never blank.
  EXPECT_EQ(Verifier::RejectCauseToString(static_cast<Verifier::RejectCause>(42)), "jwt unknown error");
}

// All three time checks allow 120 seconds of clock difference, the limit included: exp may lie 120
// seconds back, iat and nbf 120 seconds ahead, and 121 is refused. A missing exp counts as expired
// and a missing iat as issued in the future, while nbf may be absent but must be a number when
// present. typ is compared without regard to case.
TEST(JwtTest, TimeChecksKeepTheClaims) {
  Verifier verifier;
  verifier.setClientInfo(kSecret, nullptr, A_HS256, false);
  struct Case {
    std::string claims;
    std::string typ;
    Verifier::RejectCause cause;
  };
  auto at = [](std::int64_t offset) { return std::to_string(kT + offset); };
  const std::vector<Case> cases = {
      {R"({"exp":)" + at(-120) + R"(,"iat":)" + at(-900) + "}", "jwt", Verifier::RC_None},
      {R"({"exp":)" + at(-121) + R"(,"iat":)" + at(-900) + "}", "JWT", Verifier::RC_Expired},
      {R"({"iat":)" + at(-900) + "}", "", Verifier::RC_Expired},
      {R"({"exp":)" + at(600) + R"(,"iat":)" + at(120) + "}", "", Verifier::RC_None},
      {R"({"exp":)" + at(600) + R"(,"iat":)" + at(121) + "}", "", Verifier::RC_IssuedInFuture},
      {R"({"exp":)" + at(600) + "}", "", Verifier::RC_IssuedInFuture},
      {R"({"exp":)" + at(600) + R"(,"iat":)" + at(0) + R"(,"nbf":)" + at(120) + "}", "",
       Verifier::RC_None},
      {R"({"exp":)" + at(600) + R"(,"iat":)" + at(0) + R"(,"nbf":)" + at(121) + "}", "",
       Verifier::RC_NotYetValid},
      {R"({"exp":)" + at(600) + R"(,"iat":)" + at(0) + R"(,"nbf":"soon"})", "",
       Verifier::RC_Malformed},
  };
  for (const Case& c : cases) {
    const std::string header =
        c.typ.empty() ? R"({"alg":"HS256"})" : R"({"alg":"HS256","typ":")" + c.typ + R"("})";
    Map out;
    // Starts with a cause that no case expects, so a call that failed to set it would be noticed.
    Verifier::RejectCause cause = Verifier::RC_InternalError;
    EXPECT_EQ(verifier.validateJwtWithTimeBase(HandMadeHs256(header, c.claims, kSecret), out, kT,
                                               &cause),
              c.cause == Verifier::RC_None);
    EXPECT_EQ(cause, c.cause) << c.claims;
    // The claims are handed out even when a time check fails, so a caller can still see whose
    // token expired. They must therefore not be used without looking at the result.
    EXPECT_EQ(Json(out), c.claims);
    EXPECT_EQ(Verifier::IsTimeError(cause), c.cause == Verifier::RC_Expired ||
                                                c.cause == Verifier::RC_IssuedInFuture ||
                                                c.cause == Verifier::RC_NotYetValid);
  }
  // The clock seam drives validateJwt; skipping the time checks accepts.
  const std::string expired = HandMadeHs256(R"({"alg":"HS256"})", R"({"exp":1000,"iat":900})", kSecret);
  Map out;
  // The token expires at 1000, so 1120 is the last second in which it is accepted.
  verifier.setClock([] { return std::int64_t{1000 + 120}; });
  EXPECT_TRUE(verifier.validateJwt(expired, out));
  verifier.setClock([] { return std::int64_t{1000 + 121}; });
  EXPECT_FALSE(verifier.validateJwt(expired, out));
  // The clock still stands at 1121; the last argument alone turns the refusal into acceptance.
  verifier.setClientInfo(kSecret, nullptr, A_HS256, true);
  EXPECT_TRUE(verifier.validateJwt(expired, out));
}

// Reads header and claims without any secret or key, so a success says nothing about who made the
// token.
TEST(JwtTest, ExtractWithoutValidation) {
  const std::string token =
      HandMadeHs256(R"({"alg":"HS256","kid":"k"})", R"({"sub":"x"})", "not the secret");
  Map header;
  Map claims;
  ASSERT_TRUE(Verifier::ExtractJwtContentNoValidation(token.data(), token.size(), header, &claims));
  EXPECT_EQ(header["kid"].toString(), "k");
  EXPECT_EQ(claims["sub"].toString(), "x");
  // Holds an entry of its own, to show that a failed extraction leaves the header map as it was,
  // even though this token's header could be read.
  Map untouched;
  untouched["keep"] = 1;
  const std::string bad = Segment(token, 0) + "." + qztest::B64Url("[1]") + ".sig"; // not an object
  EXPECT_FALSE(Verifier::ExtractJwtContentNoValidation(bad.data(), bad.size(), untouched, &claims));
  EXPECT_TRUE(untouched.contains("keep"));
  // With a null claims pointer the claims part is not looked at, so the same token now succeeds.
  EXPECT_TRUE(Verifier::ExtractJwtContentNoValidation(bad.data(), bad.size(), untouched, nullptr));
}

// An id must not be empty and cannot be taken twice: the second addKey is refused and the first
// key stays. Each key carries its own algorithm mask, and asking outside it gives a different
// error than an unknown id.
TEST(JwtTest, LocalKeyStoreRules) {
  LocalKeyStore store;
  const auto rsa = qztest::RsaPublic("rsa");
  EXPECT_FALSE(store.addKey("", rsa, A_RS256));
  EXPECT_TRUE(store.addKey("rsa", rsa, A_RS256));
  EXPECT_FALSE(store.addKey("rsa", qztest::RsaPublic("other"), kRsaAlgs));
  std::string error;
  EXPECT_EQ(store.getKeyFromId("rsa", A_RS256, &error), rsa);
  EXPECT_EQ(store.getKeyFromId("rsa", A_RS512, &error), nullptr);
  EXPECT_EQ(error, "LocalKeyStore : Unsupported jwt alg RS512");
  EXPECT_EQ(store.getKeyFromId("nope", A_RS256, &error), nullptr);
  EXPECT_EQ(error, "LocalKeyStore : Unknown jwt key id nope");
  // The copy has its own list of keys, so removing the key from the original does not touch it.
  LocalKeyStore copy = store;
  // With a null key the entry is removed by id alone. The second call returns false because the
  // entry is gone by then.
  EXPECT_TRUE(store.removeKey("rsa", nullptr));
  EXPECT_FALSE(store.removeKey("rsa", rsa));
  EXPECT_EQ(copy.getKeyFromId("rsa", A_RS256, nullptr), rsa);
}

TEST(JwtTest, SignedTokensVerifyWithLocalKeys) {
  const auto& files = qztest::TestKeys::Get();
  LocalKeyStore store;
  // RS512 is left out of the mask, so a correctly signed RS512 token below fails at the key
  // lookup.
  ASSERT_TRUE(store.addKey("rsa", qztest::RsaPublic("rsa"), A_RS256 | A_RS384));
  ASSERT_TRUE(store.addKey("ec", std::make_shared<qztest::EcKeyWithId>(qz::AsymmetricKey::PUBLIC_KEY,
                                                                       files.mEcPublic, "ec"),
                           kEcdsaAlgs));
  // An RSA key filed for ECDSA must not check an ECDSA token.
  ASSERT_TRUE(store.addKey("confused", qztest::RsaPublic("confused"), kEcdsaAlgs));
  Verifier verifier;
  // The public key's text is set as the shared secret on purpose. The forged token at the end is
  // signed with that text, so its signature would match, and just the algorithm mask keeps it out.
  verifier.setClientInfo(qztest::ReadFile(files.mRsaPublic), &store, kAsymmetricAlgs, false);
  const qztest::EcKeyWithId ecPrivate(qz::AsymmetricKey::PRIVATE_KEY, files.mEcPrivate, "ec");
  const qztest::EcKeyWithId confused(qz::AsymmetricKey::PRIVATE_KEY, files.mEcPrivate, "confused");
  // Holds the key by reference. The keys are locals declared outside the loop, so they outlive the
  // cases.
  struct Case {
    const qz::AsymmetricKey& key;
    Alg alg;
    Verifier::RejectCause cause;
  };
  const auto rsaPrivate = qztest::RsaPrivate("rsa");
  const auto unknown = qztest::RsaPrivate("unknown");
  // A failed lookup, by algorithm or by id, gives RC_InternalError and a log line. The "confused"
  // id is found, but its key is of the wrong type for ES256, which gives RC_UnsupportedAlg.
  for (const Case& c : {Case{*rsaPrivate, A_RS256, Verifier::RC_None},
                        Case{*rsaPrivate, A_RS384, Verifier::RC_None},
                        Case{*rsaPrivate, A_RS512, Verifier::RC_InternalError},
                        Case{*unknown, A_RS256, Verifier::RC_InternalError},
                        Case{ecPrivate, A_ES256, Verifier::RC_None},
                        Case{ecPrivate, A_ES512, Verifier::RC_None},
                        Case{confused, A_ES256, Verifier::RC_UnsupportedAlg}}) {
    Map claims = Claims(kT, kT + 600);
    std::string token;
    ASSERT_TRUE(CreateSignedJwt(claims, c.key, c.alg, token));
    if ((c.alg & kEcdsaAlgs) != 0) { // fixed-width r||s, not DER
      // 64 bytes are two numbers of 32 bytes each. The width follows the key's curve and not the
      // hash, so ES512 with the same key gives 64 as well.
      EXPECT_EQ(Decoded(Segment(token, 2)).size(), 64u);
    }
    Map out;
    Verifier::RejectCause cause = Verifier::RC_None;
    qztest::LogCapture log;
    verifier.validateJwtWithTimeBase(token, out, kT, &cause);
    EXPECT_EQ(cause, c.cause) << AlgToString(c.alg) << " " << c.key.getKeyId();
    if (c.alg == A_RS512) {
      EXPECT_EQ(log.count("LocalKeyStore : Unsupported jwt alg RS512"), 1);
    }
    if (&c.key == unknown.get()) {
      EXPECT_EQ(log.count("LocalKeyStore : Unknown jwt key id unknown"), 1);
    }
    if (c.cause == Verifier::RC_None) {
      std::string other = token;
      // Five characters from the end all six bits belong to the signature, so this really changes
      // its bytes. The last character would not do, as it has unused bits.
      other[other.size() - 5] = other[other.size() - 5] == 'A' ? 'B' : 'A';
      verifier.validateJwtWithTimeBase(other, out, kT, &cause);
      EXPECT_EQ(cause, Verifier::RC_SignatureMismatch);
      // Other spellings of the same signature bytes: one token, one text.
      const std::string alphabet =
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
      std::string lowBit = token; // both signatures leave the last character's low bits unused
      // Flips the lowest of the character's six bits, 'Q' (16) to 'R' (17) for example. A 64-byte
      // signature has 512 bits: 85 characters hold 510 of them and the 86th just 2, so its lower
      // four bits decode to nothing.
      lowBit.back() = alphabet[alphabet.find(lowBit.back()) ^ 1];
      // Replaces characters after the last dot alone. A change in the header or claims would alter
      // the signed text, and the refusal would prove nothing about the spelling.
      std::string plusSlash = token;
      std::replace(plusSlash.begin() + static_cast<std::ptrdiff_t>(token.rfind('.')),
                   plusSlash.end(), '-', '+');
      std::replace(plusSlash.begin() + static_cast<std::ptrdiff_t>(token.rfind('.')),
                   plusSlash.end(), '_', '/');
      for (const std::string& respelt : {token + "==", token + "=", lowBit, plusSlash}) {
        // A signature without '-' or '_' comes through the replacement unchanged and is still the
        // valid token.
        if (respelt == token) continue;
        EXPECT_FALSE(verifier.validateJwtWithTimeBase(respelt, out, kT, &cause)) << respelt;
      }
    }
  }
  // The public key's PEM text as an HMAC secret: refused, HMAC is not accepted.
  const std::string forged = HandMadeHs256(R"({"alg":"HS256","kid":"rsa"})",
                                           R"({"exp":1700000600,"iat":1700000000})",
                                           qztest::ReadFile(files.mRsaPublic));
  Map out;
  Verifier::RejectCause cause = Verifier::RC_None;
  EXPECT_FALSE(verifier.validateJwtWithTimeBase(forged, out, kT, &cause));
  EXPECT_EQ(cause, Verifier::RC_UnsupportedAlg);
}

// Checks both directions for one algorithm of each family: the peer verifies our token, and we
// verify the peer's. This catches mistakes that creation and verification might share. Real time
// is used because validateJwt, called without a time base, reads the clock.
TEST(JwtTest, InteroperatesWithAnIndependentImplementation) {
  const auto& files = qztest::TestKeys::Get();
  const std::int64_t now = NowSec();
  LocalKeyStore store;
  ASSERT_TRUE(store.addKey("rsa", qztest::RsaPublic("rsa"), kRsaAlgs));
  ASSERT_TRUE(store.addKey("ec", std::make_shared<qztest::EcKeyWithId>(qz::AsymmetricKey::PUBLIC_KEY,
                                                                       files.mEcPublic, "ec"),
                           kEcdsaAlgs));
  Verifier verifier;
  verifier.setClientInfo(kSecret, &store, kHmacAlgs | kAsymmetricAlgs, false);
  const qztest::EcKeyWithId ecPrivate(qz::AsymmetricKey::PRIVATE_KEY, files.mEcPrivate, "ec");
  const auto rsaPrivate = qztest::RsaPrivate("rsa");
  struct Case {
    Alg alg;
    std::string signKey;   // for the peer
    std::string verifyKey; // for the peer
    std::string kid;
  };
  for (const Case& c : {Case{A_HS256, kSecret, kSecret, ""},
                        Case{A_RS256, files.mRsaPrivate, files.mRsaPublic, "rsa"},
                        Case{A_ES256, files.mEcPrivate, files.mEcPublic, "ec"}}) {
    const std::string name = AlgToString(c.alg);
    Map claims = Claims(now, now + 600);
    std::string ours;
    // Creation adds nbf to the claims map. The texts compared and signed below are made after this
    // call, and so include it.
    ASSERT_TRUE(c.alg == A_HS256 ? CreateHashedJwt(claims, kSecret, c.alg, ours)
                                 : CreateSignedJwt(claims, c.alg == A_RS256
                                                               ? static_cast<const qz::AsymmetricKey&>(*rsaPrivate)
                                                               : ecPrivate,
                                                   c.alg, ours));
    int status = -1;
    EXPECT_EQ(Peer("verify " + name + " " + Quote(c.verifyKey) + " " + ours, &status), Json(claims))
        << name;
    EXPECT_EQ(status, 0);
    // The kid is passed on for the RSA and EC tokens, where our verifier needs it to find the key.
    // HMAC uses the secret and goes without.
    const std::string theirs =
        Peer("sign " + name + " " + Quote(c.signKey) + " " + Quote(Json(claims)) +
             (c.kid.empty() ? "" : " " + c.kid));
    Map out;
    Verifier::RejectCause cause = Verifier::RC_InternalError;
    EXPECT_TRUE(verifier.validateJwt(theirs, out, &cause)) << name << " " << theirs;
    EXPECT_EQ(cause, Verifier::RC_None);
    EXPECT_EQ(out, claims);
  }
}

// Cuts a valid token at each length from 0 to one character short. Up to the second dot a segment
// is missing, which is malformed; from there on the signature is empty or too short, a mismatch.
TEST(JwtTest, TruncatedTokensAreRefused) {
  Map claims = Claims(kT, kT + 600);
  std::string token;
  ASSERT_TRUE(CreateHashedJwt(claims, kSecret, A_HS256, token));
  Verifier verifier;
  verifier.setClientInfo(kSecret, nullptr, A_HS256, false);
  for (std::size_t length = 0; length < token.size(); ++length) {
    const std::string prefix = token.substr(0, length); // its own buffer, for the sanitizers
    Map out;
    // Starts as RC_None, which the check below does not accept, so a refusal without a cause would
    // fail the test.
    Verifier::RejectCause cause = Verifier::RC_None;
    EXPECT_FALSE(verifier.validateJwtWithTimeBase(prefix.data(), prefix.size(), out, kT, &cause));
    EXPECT_TRUE(cause == Verifier::RC_Malformed || cause == Verifier::RC_SignatureMismatch ||
                cause == Verifier::RC_UnsupportedAlg)
        << length << " " << cause;
  }
}

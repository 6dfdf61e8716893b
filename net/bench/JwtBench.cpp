// HS256 token creation and verification, ours beside libjwt on the same
// claims and secret (the goal is at least 0.8 of libjwt's rate).

#include <HttpKit/Jwt.h>
#include <HttpKit/JwtVerifier.h>

#include <benchmark/benchmark.h>
#include <jwt.h>

#include <cstdlib>
#include <string>

namespace {

// Compares creating and verifying a signed token in HttpKit with the same work in libjwt. Two
// builders hold the claims, one for each library, and both sides sign with this secret. The
// creation benchmarks prepare their claims before the loop and time only the encoding. The
// verification benchmarks make one token beforehand and check it again in each pass. A failure
// inside a timed loop aborts the process, so failed calls never enter a rate.
const std::string kSecret = "a shared secret of thirty-two by";
constexpr std::int64_t kIat = 1700000000;

// Must hold the same claims as LibjwtToken below, or the two libraries would sign texts of
// different content and length.
qz::qzVariant::qzVariantMapImpl Claims() {
  qz::qzVariant::qzVariantMapImpl claims;
  claims["iat"] = kIat;
  claims["nbf"] = kIat;
  claims["exp"] = kIat + 600;
  claims["sub"] = "user-0123456789";
  claims["scope"] = "read write";
  return claims;
}

jwt_t* LibjwtToken() {
  // The caller owns the returned token and releases it with jwt_free.
  jwt_t* token = nullptr;
  jwt_new(&token);
  jwt_set_alg(token, JWT_ALG_HS256, reinterpret_cast<const unsigned char*>(kSecret.data()),
              static_cast<int>(kSecret.size()));
  jwt_add_grant_int(token, "iat", kIat);
  jwt_add_grant_int(token, "nbf", kIat);
  jwt_add_grant_int(token, "exp", kIat + 600);
  jwt_add_grant(token, "sub", "user-0123456789");
  jwt_add_grant(token, "scope", "read write");
  return token;
}

void BM_HttpKitHs256Create(benchmark::State& state) {
  qz::qzVariant::qzVariantMapImpl claims = Claims();
  std::string token;
  for (auto _ : state) {
    if (!qz::jwt::CreateHashedJwt(claims, kSecret, qz::jwt::A_HS256, token)) std::abort();
    benchmark::DoNotOptimize(token.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LibjwtHs256Create(benchmark::State& state) {
  jwt_t* token = LibjwtToken();
  // One token object serves all passes; the text made from it is new each time and freed within
  // the timed loop.
  for (auto _ : state) {
    char* text = jwt_encode_str(token);
    if (text == nullptr) std::abort();
    benchmark::DoNotOptimize(text);
    std::free(text); // libjwt 1.10 hands out malloc()ed text
  }
  jwt_free(token);
  state.SetItemsProcessed(state.iterations());
}

void BM_HttpKitHs256Verify(benchmark::State& state) {
  qz::qzVariant::qzVariantMapImpl claims = Claims();
  std::string token;
  qz::jwt::CreateHashedJwt(claims, kSecret, qz::jwt::A_HS256, token);
  qz::jwt::Verifier verifier;
  verifier.setClientInfo(kSecret, nullptr, qz::jwt::A_HS256, false);
  qz::qzVariant::qzVariantMapImpl out;
  for (auto _ : state) {
    // The fixed time 1700000001 lies between "nbf" (1700000000) and "exp" (1700000600). With the
    // real clock the token would count as expired.
    if (!verifier.validateJwtWithTimeBase(token, out, kIat + 1)) std::abort();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LibjwtHs256Verify(benchmark::State& state) {
  jwt_t* source = LibjwtToken();
  char* text = jwt_encode_str(source);
  for (auto _ : state) {
    jwt_t* decoded = nullptr;
    if (jwt_decode(&decoded, text, reinterpret_cast<const unsigned char*>(kSecret.data()),
                   static_cast<int>(kSecret.size())) != 0)
      std::abort();
    // Reading a claim gives the loop a result that the optimizer must keep.
    benchmark::DoNotOptimize(jwt_get_grant_int(decoded, "exp"));
    // Each decode allocates a new token, so freeing it is part of the measured pass.
    jwt_free(decoded);
  }
  std::free(text); // libjwt 1.10 hands out malloc()ed text
  jwt_free(source);
  state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_HttpKitHs256Create);
BENCHMARK(BM_LibjwtHs256Create);
BENCHMARK(BM_HttpKitHs256Verify);
BENCHMARK(BM_LibjwtHs256Verify);

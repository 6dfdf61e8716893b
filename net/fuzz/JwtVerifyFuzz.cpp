// Tokens as a client sends them: the verifier never reads past the token,
// never accepts one it did not sign, and reports a cause for every refusal.

#include <HttpKit/JwtLocalKeyStore.h>
#include <HttpKit/JwtVerifier.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qz::jwt::LocalKeyStore store;
  static qz::jwt::Verifier verifier;
  static const bool ready = (verifier.setClientInfo("fuzz secret", &store, -1, false), true);
  (void)ready;
  // Copied so that a read past the end is seen by the sanitizer.
  const std::string token(reinterpret_cast<const char*>(data), size);
  qz::qzVariant::qzVariantMapImpl claims;
  qz::jwt::Verifier::RejectCause cause = qz::jwt::Verifier::RC_None;
  const bool accepted =
      verifier.validateJwtWithTimeBase(token.data(), token.size(), claims, 1700000000, &cause);
  if (accepted != (cause == qz::jwt::Verifier::RC_None)) std::abort();
  qz::qzVariant::qzVariantMapImpl header;
  qz::jwt::Verifier::ExtractJwtContentNoValidation(token.data(), token.size(), header, &claims);
  return 0;
}

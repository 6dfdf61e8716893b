#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/Jwt.h>
#include <HttpKit/JwtKeyProvider.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <functional>
#include <string>

namespace qz::jwt {

/// Checks a compact token: shape, header, algorithm against the accepted
/// mask and the key, signature (MACs compared in constant time), then the
/// time claims with 120 s of tolerance. Holds no state besides its client
/// information; usable by several threads when its provider is.
class HTTPKIT_EXPORT Verifier {
public:
  enum RejectCause : std::int32_t {
    RC_None = 0,
    RC_Malformed = 1,
    RC_UnsupportedAlg = 2,
    RC_Uninitialized = 3,
    RC_SignatureMismatch = 4,
    RC_InternalError = 5,
    RC_Expired = 6,
    RC_IssuedInFuture = 7,
    RC_NotYetValid = 8,
  };
  /// Seconds since 1970 for validateJwt; tests drive it.
  using tClock = std::function<std::int64_t()>;

  Verifier();
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  /// Wipes the old secret first. The provider is not owned.
  void setClientInfo(const std::string& secret, KeyProvider* provider, int acceptedAlgs,
                     bool skipTimeChecks);
  void clearClientInfo();
  /// Null restores NowSec.
  void setClock(tClock clock);

  bool validateJwt(const std::string& token, qz::qzVariant::qzVariantMapImpl& claims,
                   RejectCause* cause = nullptr) const;
  bool validateJwt(const char* token, std::size_t length, qz::qzVariant::qzVariantMapImpl& claims,
                   RejectCause* cause = nullptr) const;
  /// On a good signature `claims` holds the claims, even when a time check
  /// then refuses the token.
  bool validateJwtWithTimeBase(const std::string& token, qz::qzVariant::qzVariantMapImpl& claims,
                               std::int64_t now, RejectCause* cause = nullptr) const;
  bool validateJwtWithTimeBase(const char* token, std::size_t length,
                               qz::qzVariant::qzVariantMapImpl& claims, std::int64_t now,
                               RejectCause* cause = nullptr) const;

  /// Decodes header and (when given) claims without any check; on false the
  /// outputs are unchanged.
  static bool ExtractJwtContentNoValidation(const char* token, std::size_t length,
                                            qz::qzVariant::qzVariantMapImpl& header,
                                            qz::qzVariant::qzVariantMapImpl* claims);
  static std::string RejectCauseToString(RejectCause cause);
  static bool IsTimeError(RejectCause cause);

private:
  RejectCause check(const char* token, std::size_t length,
                    qz::qzVariant::qzVariantMapImpl& claims, std::int64_t now) const;

  std::string mSecret;
  KeyProvider* mProvider = nullptr;
  int mAcceptedAlgs = 0;
  bool mSkipTimeChecks = false;
  tClock mClock;
};

} // namespace qz::jwt

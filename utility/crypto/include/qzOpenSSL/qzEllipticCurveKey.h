#pragma once

#include <qzOpenSSL/qzAsymmetricKey.h>
#include <qzOpenSSL/qzOpenSSLExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

enum EllipticCurve : std::int32_t {
  CURVE_P192 = 1,
  CURVE_P224 = 2,
  CURVE_P256 = 3,
  CURVE_P384 = 4,
  CURVE_P521 = 5,
};

class QZOPENSSL_EXPORT EllipticCurveKey : public AsymmetricKey {
public:
  /// A public key from the curve and the big-endian affine coordinates. The
  /// curve P-192 is refused (error 2).
  EllipticCurveKey(EllipticCurve curve, const std::vector<std::uint8_t>& x,
                   const std::vector<std::uint8_t>& y);
  /// From a PEM file: with secrecy 1 an X.509 public key of an EC key, else
  /// an EC or PKCS#8 private-key block.
  EllipticCurveKey(Secrecy secrecy, const std::string& path, const std::string& passPhrase,
                   bool handOverEmptyPassPhrase);
  EllipticCurveKey(const EllipticCurveKey&) = default;
  EllipticCurveKey(EllipticCurveKey&&) noexcept = default;
  EllipticCurveKey& operator=(EllipticCurveKey other) noexcept;
  ~EllipticCurveKey() override;
};

} // namespace qz

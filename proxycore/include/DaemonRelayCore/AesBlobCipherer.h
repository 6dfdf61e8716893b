#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv::proxy {

class AesBlobKey;

/// Turns a secret into its stored form and back. With a key in force the
/// stored form is a header byte (bit 7: a checksum is present; bits 0 to 6:
/// the padding bytes the cipher added), then the AES ciphertext (PKCS#7
/// padding enabled) of the data followed, with the checksum, by its 16-byte
/// MD5 digest. Initialised with an empty key it passes data through: header
/// 0x80 (with the checksum) or 0x00, the digest, then the data in clear.
///
/// Not copied: its user holds it through a unique pointer. Its key and
/// initialisation vector are wiped when it is initialised again or
/// destroyed. One thread at a time. Failures answer false after one
/// CRITICAL line; nothing throws.
class DAEMONRELAYCORE_EXPORT AesBlobCipherer {
public:
  AesBlobCipherer();
  ~AesBlobCipherer();
  AesBlobCipherer(const AesBlobCipherer&) = delete;
  AesBlobCipherer& operator=(const AesBlobCipherer&) = delete;

  /// Ready (true) with an empty key (pass-through) or a valid key and a
  /// 16-byte initialisation vector.
  bool init(const AesBlobKey& key, const std::vector<char>& iv);
  bool isReady() const;

  /// The stored form of `size` bytes into `output`, which is replaced. An
  /// empty input answers true and leaves `output` untouched.
  bool cipher(const char* data, std::uint32_t size, bool withChecksum,
              std::vector<char>& output) const;
  /// The data of a stored form into `output`. An empty input answers true
  /// and leaves `output` untouched; any failure leaves it empty (wiped). A
  /// checksum mismatch of the enciphered form is logged only with
  /// `logChecksumError`.
  bool decipher(const char* data, std::int32_t size, std::vector<char>& output,
                bool logChecksumError) const;

private:
  struct State;
  std::unique_ptr<State> mState;
};

/// The 16-byte MD5 digest of the text, or 16 zero bytes for an empty text.
DAEMONRELAYCORE_EXPORT void ComputeIvFromText(const std::string& text, std::vector<char>& iv);

/// Puts into an empty slot a ready AES-CBC cipherer whose key is the
/// installation's cipher phrase (32, 48 or 64 hexadecimal digits) and whose
/// initialisation vector comes from `seed` (ComputeIvFromText). False, the
/// slot left as it was, when it already holds a cipherer; false, the slot
/// empty, after a CRITICAL line when the phrase or the key is unusable.
DAEMONRELAYCORE_EXPORT bool CreateSecretCipherer(std::unique_ptr<AesBlobCipherer>& slot,
                                                 const std::string& seed);

/// Deciphers a stored form with the slot's cipherer into `output` (as
/// bytes); false for an empty slot (output untouched) and for a failed
/// decipher, after which `output` carries no meaning.
DAEMONRELAYCORE_EXPORT bool DecipherToString(const std::unique_ptr<AesBlobCipherer>& slot,
                                             const std::string& stored, std::string& output,
                                             bool logChecksumError);
DAEMONRELAYCORE_EXPORT bool DecipherToString(const std::unique_ptr<AesBlobCipherer>& slot,
                                             const std::vector<char>& stored, std::string& output,
                                             bool logChecksumError);

} // namespace kv::proxy

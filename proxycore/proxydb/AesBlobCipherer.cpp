// The stored form of connection secrets: AES over OpenSSL's EVP interface
// with PKCS#7 padding, the MD5 digest of the clear data enciphered after it.
// The header byte says how much padding the cipher added; it comes back
// from storage, so deciphering checks it against what the cipher really
// gave instead of trusting it.

#include <DaemonRelayCore/AesBlobCipherer.h>
#include <DaemonRelayCore/AesBlobKey.h>

#include "DaemonRelayCoreLog.h"

#include <qzOpenSSL/qzIoDeviceHash.h>

#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <string.h>

namespace kv::proxy {
namespace {

using impl::Critical;

constexpr std::size_t kIvSize = 16;
constexpr std::size_t kDigestSize = 16;
constexpr std::size_t kBlockSize = 16;
constexpr unsigned char kChecksumBit = 0x80;
constexpr unsigned char kPaddingBits = 0x7f;

template <class Byte> void Wipe(std::vector<Byte>& bytes) {
  if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
}

void WipeAndClear(std::vector<char>& bytes) {
  Wipe(bytes);
  bytes.clear();
}

bool Md5(const char* data, std::size_t size, std::vector<std::uint8_t>& digest) {
  return qz::ComputeHash(data, size, qz::HASH_MD5, digest) && digest.size() == kDigestSize;
}

const EVP_CIPHER* ChooseCipher(std::int32_t strength, std::int32_t mode) {
  static const EVP_CIPHER* (*const kCiphers[3][3])() = {
      {&EVP_aes_128_cbc, &EVP_aes_128_cfb128, &EVP_aes_128_ofb},
      {&EVP_aes_192_cbc, &EVP_aes_192_cfb128, &EVP_aes_192_ofb},
      {&EVP_aes_256_cbc, &EVP_aes_256_cfb128, &EVP_aes_256_ofb}};
  if (strength < AesBlobKey::AS_Aes128 || strength > AesBlobKey::AS_Aes256) return nullptr;
  if (mode < AesBlobKey::AM_Cbc || mode > AesBlobKey::AM_Ofb) return nullptr;
  return kCiphers[strength - AesBlobKey::AS_Aes128][mode - AesBlobKey::AM_Cbc]();
}

struct ContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

} // namespace

struct AesBlobCipherer::State {
  const EVP_CIPHER* mCipher = nullptr;
  AesBlobKey mKey;
  std::vector<char> mIv;
  bool mIsCiphering = false;
  bool mIsReady = false;

  void wipe() {
    WipeAndClear(mIv);
    mCipher = nullptr;
    mIsCiphering = false;
    mIsReady = false;
  }
  ~State() {
    wipe();
    mKey.clear();
  }
  const unsigned char* key() const {
    return reinterpret_cast<const unsigned char*>(mKey.getBytes().data());
  }
  const unsigned char* iv() const { return reinterpret_cast<const unsigned char*>(mIv.data()); }
};

AesBlobCipherer::AesBlobCipherer() : mState(std::make_unique<State>()) {}

AesBlobCipherer::~AesBlobCipherer() = default;

bool AesBlobCipherer::isReady() const { return mState->mIsReady; }

bool AesBlobCipherer::init(const AesBlobKey& key, const std::vector<char>& iv) {
  State& state = *mState;
  state.wipe();
  state.mIv = iv;
  state.mKey.set(key.getBytes(), key.getMode());
  if (key.getBytes().empty()) {
    state.mIsReady = true;
  } else if (key.getStrength() == AesBlobKey::AS_Invalid) {
    Critical() << "Invalid AES key";
  } else {
    state.mIsReady = true;
    state.mIsCiphering = true;
    if (iv.size() != kIvSize) {
      Critical() << "Wrong AES IVec size : " << iv.size();
      state.mIsReady = false;
    }
    state.mCipher = ChooseCipher(key.getStrength(), key.getMode());
    if (!state.mCipher) {
      Critical() << "Fail to init AES";
      state.mIsReady = false;
    }
  }
  if (!state.mIsReady) state.wipe();
  return state.mIsReady;
}

bool AesBlobCipherer::cipher(const char* data, std::uint32_t size, bool withChecksum,
                             std::vector<char>& output) const {
  const State& state = *mState;
  if (!state.mIsReady) return false;
  if (size == 0) return true;
  std::vector<std::uint8_t> digest;
  if (withChecksum && !Md5(data, size, digest)) {
    Critical() << "Fail to encryt checksum";
    return false;
  }
  const char* digestBytes = reinterpret_cast<const char*>(digest.data());
  if (!state.mIsCiphering) {
    WipeAndClear(output);
    output.reserve(1 + digest.size() + size);
    output.push_back(static_cast<char>(withChecksum ? kChecksumBit : 0));
    output.insert(output.end(), digestBytes, digestBytes + digest.size());
    output.insert(output.end(), data, data + size);
    Wipe(digest);
    return true;
  }
  const Context context(EVP_CIPHER_CTX_new());
  if (!context ||
      EVP_EncryptInit_ex(context.get(), state.mCipher, nullptr, state.key(), state.iv()) != 1) {
    Wipe(digest);
    Critical() << "Fail to init AES ctx";
    return false;
  }
  WipeAndClear(output);
  // The cipher counts in int: a larger secret is refused before any room is made for it.
  if (size > INT_MAX - kDigestSize - kBlockSize) {
    Wipe(digest);
    Critical() << "Fail to encryt data";
    return false;
  }
  output.resize(1 + static_cast<std::size_t>(size) + digest.size() + kBlockSize);
  auto* out = reinterpret_cast<unsigned char*>(output.data()) + 1;
  int written = 0;
  int total = 0;
  bool ok = EVP_EncryptUpdate(context.get(), out, &written,
                              reinterpret_cast<const unsigned char*>(data),
                              static_cast<int>(size)) == 1;
  if (!ok) Critical() << "Fail to encryt data";
  total += written;
  if (ok && withChecksum) {
    ok = EVP_EncryptUpdate(context.get(), out + total, &written, digest.data(),
                           static_cast<int>(digest.size())) == 1;
    if (!ok) Critical() << "Fail to encryt checksum";
    total += written;
  }
  if (ok) {
    ok = EVP_EncryptFinal_ex(context.get(), out + total, &written) == 1;
    if (!ok) Critical() << "Fail to finish encryption";
    total += written;
  }
  Wipe(digest);
  if (!ok) {
    WipeAndClear(output);
    return false;
  }
  const std::size_t padding =
      static_cast<std::size_t>(total) - size - (withChecksum ? kDigestSize : 0);
  output[0] = static_cast<char>(padding | (withChecksum ? kChecksumBit : 0));
  output.resize(1 + static_cast<std::size_t>(total));
  return true;
}

bool AesBlobCipherer::decipher(const char* data, std::int32_t size, std::vector<char>& output,
                               bool logChecksumError) const {
  const State& state = *mState;
  if (!state.mIsReady) return false;
  if (size == 0) return true;
  WipeAndClear(output);
  if (size < 0) {
    Critical() << "Fail to decrypt data";
    return false;
  }
  const auto header = static_cast<unsigned char>(data[0]);
  const bool hasChecksum = (header & kChecksumBit) != 0;
  const std::int64_t padding = header & kPaddingBits;
  const char* body = data + 1;
  const std::int64_t bodySize = static_cast<std::int64_t>(size) - 1;
  const std::int64_t digestSize = hasChecksum ? kDigestSize : 0;

  if (!state.mIsCiphering) {
    if (padding != 0 || bodySize < digestSize) return false;
    output.assign(body + digestSize, body + bodySize);
    if (!hasChecksum) return true;
    std::vector<std::uint8_t> digest;
    const bool same = Md5(output.data(), output.size(), digest) &&
                      qz::DigestEquals(digest.data(), reinterpret_cast<const std::uint8_t*>(body),
                                       kDigestSize);
    if (same) return true;
    Critical() << "decipher data : checksum error";
    WipeAndClear(output);
    return false;
  }

  const std::int64_t length = bodySize - digestSize - padding;
  if (length < 0) {
    Critical() << "Fail to decrypt data";
    return false;
  }
  const Context context(EVP_CIPHER_CTX_new());
  if (!context ||
      EVP_DecryptInit_ex(context.get(), state.mCipher, nullptr, state.key(), state.iv()) != 1) {
    Critical() << "Fail to decrypt";
    return false;
  }
  // Room for everything the cipher can give back from this many bytes,
  // whatever the header claims.
  output.resize(static_cast<std::size_t>(bodySize) + kBlockSize);
  auto* out = reinterpret_cast<unsigned char*>(output.data());
  const auto* in = reinterpret_cast<const unsigned char*>(body);
  int written = 0;
  std::int64_t total = 0;
  bool ok = EVP_DecryptUpdate(context.get(), out, &written, in, static_cast<int>(length)) == 1;
  if (!ok) Critical() << "Fail to decrypt data";
  total += written;
  const std::int64_t tails[2] = {digestSize, padding};
  std::int64_t offset = length;
  for (const std::int64_t tail : tails) {
    if (!ok || tail == 0) continue;
    ok = EVP_DecryptUpdate(context.get(), out + total, &written, in + offset,
                           static_cast<int>(tail)) == 1;
    if (!ok) Critical() << "Fail to decrypt checksum";
    total += written;
    offset += tail;
  }
  if (ok) {
    ok = EVP_DecryptFinal_ex(context.get(), out + total, &written) == 1;
    total += written;
    // A header that does not match the padding would hand out bytes the
    // cipher never wrote.
    ok = ok && total == length + digestSize;
    if (!ok) Critical() << "Fail to finish decrypt";
  }
  if (ok && hasChecksum) {
    std::vector<std::uint8_t> digest;
    ok = Md5(output.data(), static_cast<std::size_t>(length), digest) &&
         qz::DigestEquals(digest.data(), out + length, kDigestSize);
    if (!ok && logChecksumError) Critical() << "decipher data : checksum error";
  }
  if (!ok) {
    WipeAndClear(output);
    return false;
  }
  // The digest and the room behind the data are wiped before they go.
  explicit_bzero(output.data() + length, output.size() - static_cast<std::size_t>(length));
  output.resize(static_cast<std::size_t>(length));
  return true;
}

void ComputeIvFromText(const std::string& text, std::vector<char>& iv) {
  std::vector<std::uint8_t> digest;
  if (text.empty() || !Md5(text.data(), text.size(), digest)) {
    iv.assign(kIvSize, '\0');
    return;
  }
  iv.assign(digest.begin(), digest.end());
}

} // namespace kv::proxy

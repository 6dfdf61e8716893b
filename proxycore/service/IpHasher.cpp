/*
 * Turns an address text into a token that stays the same as long as the salt does, without
 * containing the address. The salt is read once, at construction, and serves as the key of an
 * HMAC-SHA-256; hashIp encodes the digest and adds a digit for the address family. Copies take
 * over the key without going back to the file. mDigest is a buffer that calls on one object share,
 * so these calls must not overlap.
 */
#include <DaemonRelayCore/IpHasher.h>

#include "SecretFile.h"

#include <HttpKit/IpAddress.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

namespace kv {
namespace {

using kv::proxy::impl::SecretFile;

constexpr const char* kWhat = "IP hash salt";
constexpr std::size_t kSaltBytes = 32;
// A salt written by hand may be longer than the one made here.
constexpr std::size_t kMaxSaltBytes = 4096;

std::string MakeSalt() {
  std::string salt(kSaltBytes, '\0');
  qz::qzSystemUtils::Rand(reinterpret_cast<unsigned char*>(salt.data()), salt.size());
  return salt;
}

// The folder is ensured first because the salt file lies in it. A failure of either step gives an
// empty string.
std::string ReadSalt() {
  std::string salt;
  if (!SecretFile::EnsurePrivateFolder(kWhat, SecretFile::ConfigFolder())) return salt;
  if (!SecretFile::GetOrCreate(kWhat, IpHasher::SaltFilePath(), kMaxSaltBytes, MakeSalt, salt))
    qz::qzStringUtils::SecureClear(salt);
  return salt;
}

} // namespace

std::string IpHasher::SaltFilePath() { return SecretFile::ConfigFolder() + "/iphash.salt"; }

IpHasher::IpHasher() : mKey(ReadSalt()) {}

IpHasher::IpHasher(const IpHasher& other) = default;

IpHasher& IpHasher::operator=(const IpHasher& other) {
  if (this == &other) return *this;
  mDigest = other.mDigest;
  // Wiped before the assignment, which may otherwise release the old buffer with the key still in
  // it.
  qz::qzStringUtils::SecureClear(mKey);
  mKey = other.mKey;
  return *this;
}

IpHasher::~IpHasher() { qz::qzStringUtils::SecureClear(mKey); }

// Hashes the text exactly as given, so two spellings of one IPv6 address give two tokens. A
// 32-byte digest makes 43 characters without padding, and the family digit makes 44. token is left
// alone on failure.
bool IpHasher::hashIp(const std::string& address, std::string& token) {
  const qz::IpAddress::Type family = qz::IpAddress(address, qz::IpAddress::T_Unspecified).getType();
  if (!qz::ComputeHmac(qz::HASH_SHA256, mKey.data(), mKey.size(), address.data(), address.size(), mDigest))
    return false;
  std::string text;
  if (!qz::base64Encode(mDigest.data(), mDigest.size(), text, qz::BASE64_STANDARD_NO_PADDING) || text.empty())
    return false;
  text += family == qz::IpAddress::T_Ipv4 ? '4' : family == qz::IpAddress::T_Ipv6 ? '6' : '0';
  token = std::move(text);
  return true;
}

} // namespace kv

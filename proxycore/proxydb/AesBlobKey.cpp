#include <DaemonRelayCore/AesBlobKey.h>

#include <string.h>

namespace kv::proxy {

AesBlobKey::AesBlobKey() : mBytes(1, '\0') {}

AesBlobKey::AesBlobKey(const AesBlobKey& other) : mBytes(other.mBytes), mMode(other.mMode) {}

AesBlobKey& AesBlobKey::operator=(const AesBlobKey& other) {
  if (this != &other) set(other.mBytes, other.mMode);
  return *this;
}

AesBlobKey::~AesBlobKey() { wipe(); }

void AesBlobKey::wipe() {
  if (!mBytes.empty()) explicit_bzero(mBytes.data(), mBytes.size());
}

void AesBlobKey::clear() {
  wipe();
  mBytes.assign(1, '\0');
  mMode = AM_None;
}

void AesBlobKey::set(const std::vector<char>& bytes, std::int32_t mode) {
  clear();
  mBytes = bytes;
  mMode = mode;
}

std::int32_t AesBlobKey::getStrength() const {
  if (mBytes.empty()) return AS_NoKey;
  if (mMode < AM_Cbc || mMode > AM_Ofb) return AS_Invalid;
  switch (mBytes.size()) {
  case 16: return AS_Aes128;
  case 24: return AS_Aes192;
  case 32: return AS_Aes256;
  default: return AS_Invalid;
  }
}

} // namespace kv::proxy

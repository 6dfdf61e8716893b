/*
 * Hashes one buffer per call by running a hash device without a delegate behind it.
 */
#include <qzOpenSSL/qzHashHelper.h>

namespace qz {

HashHelper::HashHelper(HashType type) : mDevice(type, nullptr, 0) {}

HashHelper::~HashHelper() = default;

void HashHelper::hash(const char* data, std::uint64_t length, std::uint8_t* digest,
                      std::uint64_t digestLength) {
  // When beginning or ending fails, digest is left as the caller passed it.
  if (!mDevice.beginDelegation(nullptr)) return;
  if (length > 0) mDevice.writeBytes(data, length);
  if (mDevice.endDelegation()) mDevice.getHash(digest, digestLength);
}

} // namespace qz

// The stored transformation blobs of a build's cache, as the software
// feed's database data reads them: no read past the blob, and a blob whose
// parts do not end exactly at its end places its instance at the identity.
#include <LumerisPlugin/SoftRendererDBData.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

/// Whether the blob's length matches what its form announces.
bool WellFormed(const std::vector<std::uint8_t>& blob) {
  const std::size_t length = blob.size();
  if (length == 0 || length == 40 || length == 48) return true;
  const std::uint8_t flags = blob[0];
  if (flags & 0x08) return length == 1 + 48;
  const std::size_t parts = ((flags & 0x01) ? 12 : 0) + ((flags & 0x02) ? 16 : 0) + ((flags & 0x04) ? 12 : 0);
  return length == 1 + parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  // A vector of exactly the blob's length, so that a read past it is seen.
  const std::vector<std::uint8_t> blob(data, data + size);
  const qz::qzGenericTransformation<float> placed = kv::client::SoftRendererDBData::DecodeTransformation(blob);
  if (!WellFormed(blob) && !placed.IsIdentity()) std::abort();
  return 0;
}

/*
 * Holds a device's description and three memory sizes, zero until set, and exports them as a
 * variant map. Nonzero sizes appear there twice: as readable text appended to the description, and
 * as signed 64-bit numbers under their own keys.
 */
#include <qzSystem/qzDirectXDeviceInfo.h>

#include <qzSystem/qzVariant.h>

#include <qzSystem/qzUnitPrefixFormat.h>

namespace qz {

qzSystemUtils::DirectXDeviceInfo::DirectXDeviceInfo()
    : mDedicatedVideoMemory(0), mDedicatedSystemMemory(0), mSharedSystemMemory(0) {}

qzVariant::qzVariantMapImpl qzSystemUtils::DirectXDeviceInfo::toVariantMap() const {
  const struct {
    std::uint64_t size;
    const char* what;
  } sizes[] = {{mDedicatedVideoMemory, "B of Dedicated Video RAM"},
               {mDedicatedSystemMemory, "B of Dedicated System RAM"},
               {mSharedSystemMemory, "B of Shared System RAM"}};
  std::string sizeText;
  for (const auto& s : sizes) {
    // A zero size is left out of the text but still gets its map entry; when all three are zero,
    // the description stays without parentheses.
    if (s.size == 0) continue;
    if (!sizeText.empty()) sizeText += ", ";
    sizeText += impl::formatMemorySize(s.size) + s.what;
  }
  qzVariant::qzVariantMapImpl map;
  map["description"] =
      qzVariant(sizeText.empty() ? mDescription : mDescription + " (" + sizeText + ")");
  map["dedicatedmemory"] = qzVariant(static_cast<std::int64_t>(mDedicatedVideoMemory));
  map["dedicatedsystemmemory"] = qzVariant(static_cast<std::int64_t>(mDedicatedSystemMemory));
  map["sharedsystemmemory"] = qzVariant(static_cast<std::int64_t>(mSharedSystemMemory));
  return map;
}

} // namespace qz

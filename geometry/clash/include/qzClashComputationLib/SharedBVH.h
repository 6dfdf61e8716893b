#pragma once

#include <qzCommonAddOns/qzGenericBVH.h>

#include <cstdint>

namespace clash {

/// A triangle hierarchy shared by the holders of one placed geometry
/// (GeometryRef), with their count. The count is a plain integer: only the
/// data fetcher's thread takes and gives back references, and the last
/// holder to let go deletes the object.
struct SharedBVH {
  qzGenericBVH mBVH;
  std::uint32_t mRefCount = 0;
};

} // namespace clash

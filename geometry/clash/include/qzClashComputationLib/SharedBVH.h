#pragma once

#include <qzClashComputationLib/qzClashComputationLibExport.h>

#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSystem/qzMutex.h>

#include <atomic>
#include <cstdint>

namespace qz {
class qzIndexBuffer;
class qzVertexBuffer;
} // namespace qz

namespace clash {

/// A triangle hierarchy shared by the holders of one placed geometry
/// (GeometryRef), with their count. The count is a plain integer: only the
/// data fetcher's thread takes and gives back references, and the last
/// holder to let go deletes the object.
///
/// Made with a source, the placement is pending: the placed vertex buffer's
/// array, its positions and the hierarchy are made by the first thread that
/// calls place (a worker, so that placements are made on every core). The
/// object holds a reference on the source vertex buffer until it is
/// destroyed. Made without one, the maker fills mBVH and place answers
/// Placed.
struct QZCLASHCOMPUTATIONLIB_EXPORT SharedBVH {
  SharedBVH() = default;
  SharedBVH(const qz::qzVertexBuffer* source, const qz::qzGenericTransformation<float>& placement);
  ~SharedBVH();
  SharedBVH(const SharedBVH&) = delete;
  SharedBVH& operator=(const SharedBVH&) = delete;

  enum class Placement { Placed, Busy, Failed };

  /// Any thread, any number at once: makes the array of `placed` (a
  /// positions-only buffer) as many vertices long as the source, places the
  /// source into it and builds the hierarchy over its triangles `indices`,
  /// once. While another thread does it, the call waits for it, or answers
  /// Busy at once when `wait` is false. Failed when the array or the
  /// hierarchy could not be made (then for every caller). After Placed,
  /// mBVH and the positions are read-only.
  Placement place(qz::qzVertexBuffer* placed, const qz::qzIndexBuffer* indices, bool wait);

  qzGenericBVH mBVH;
  std::uint32_t mRefCount = 0;

private:

  const qz::qzVertexBuffer* mSource = nullptr;
  qz::qzGenericTransformation<float> mPlacement;
  qz::qzMutex mPlaceMutex;
  /// Busy while the placement is still to be made.
  std::atomic<Placement> mState{Placement::Placed};
};

} // namespace clash

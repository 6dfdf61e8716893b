#pragma once

#include <qzClashComputationLib/qzClashComputationLibExport.h>
#include <qzClashComputationLib/qzGeometryData.h>

#include <cstdint>

namespace clash {

/// A counted holder of one geometry: the four fields of qzGeometryData,
/// holding one reference on each non-null buffer and one count on the
/// hierarchy. Copies take their own; destroying or clearing gives them back
/// (a hierarchy whose count falls to 0 is deleted). Made from a view, it
/// takes references on what the view names.
///
/// Counts are plain integers (the scene graph's and SharedBVH's): holders of
/// one geometry are made, copied and destroyed by one thread at a time, in
/// a computation the data fetcher's.
class QZCLASHCOMPUTATIONLIB_EXPORT GeometryRef {
public:
  GeometryRef() = default;
  explicit GeometryRef(const qzGeometryData& view);
  GeometryRef(const GeometryRef& other);
  GeometryRef(GeometryRef&& other) noexcept;
  GeometryRef& operator=(const GeometryRef& other);
  GeometryRef& operator=(GeometryRef&& other) noexcept;
  ~GeometryRef();

  /// Gives back what is held; the holder is empty (mId 0xFFFFFFFF).
  void clear();
  bool isEmpty() const { return mVertexBuffer == nullptr && mIndexBuffer == nullptr && mTriangleBVH == nullptr; }
  /// A plain copy of the four fields, valid while this holder keeps them.
  qzGeometryData getView() const { return qzGeometryData{mVertexBuffer, mIndexBuffer, mTriangleBVH, mId}; }

  qz::qzVertexBuffer* mVertexBuffer = nullptr;
  qz::qzIndexBuffer* mIndexBuffer = nullptr;
  SharedBVH* mTriangleBVH = nullptr;
  std::uint32_t mId = 0xFFFFFFFFu;

private:
  QZCLASHCOMPUTATIONLIB_NO_EXPORT void acquire();
};

} // namespace clash

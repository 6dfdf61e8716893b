#pragma once

#include <qzClashComputationLib/qzClashComputationLibExport.h>

#include <cstdint>

namespace qz {
class qzIndexBuffer;
class qzVertexBuffer;
} // namespace qz

namespace clash {

/// Fetches the triangles of the caller's source models (over the network in
/// the review application). Both operations may be called from several of
/// the library's threads at once; the object must outlive the computation.
class QZCLASHCOMPUTATIONLIB_EXPORT SrcGeometryLoaderInterface {
public:
  /// The outcome of a load, and the state of a data fetcher.
  enum Status : std::int32_t {
    ST_Ok = 0,
    /// The geometry could not be obtained.
    ST_Error = 1,
    /// The loader found no mesh for the source model.
    ST_NoGeometry = 2,
    /// A data fetcher that has not finished.
    ST_Running = 3,
  };

  /// What a load hands over: the positions in source-model coordinates and
  /// the triangle list (three indices a triangle, each naming a vertex of
  /// the buffer), one reference on each, which the library gives back.
  struct tGeometry {
    qz::qzVertexBuffer* mVertexBuffer = nullptr;
    qz::qzIndexBuffer* mIndexBuffer = nullptr;
  };

  SrcGeometryLoaderInterface() = default;
  SrcGeometryLoaderInterface(const SrcGeometryLoaderInterface&) {}
  SrcGeometryLoaderInterface& operator=(const SrcGeometryLoaderInterface&) { return *this; }
  virtual ~SrcGeometryLoaderInterface();

  /// Fills geometry (both null on entry). ST_Error, or a result without one
  /// of the buffers, is a failed load; the library then gives back whatever
  /// was returned. An index that names no vertex also fails the load.
  virtual Status loadGeometry(std::uint32_t sourceModelId, tGeometry& geometry) = 0;
  /// The source model's triangle count, used only for the budgets.
  virtual std::uint32_t getNoTriangles(std::uint32_t sourceModelId) = 0;
};

} // namespace clash

#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <Wm4/Vector3.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qz {
class qzTriMesh;
} // namespace qz

/// The records of the derived mesh properties. Callers name them through
/// qzMeshPropertiesPublicInterface<qzMeshProperties> (tEdgeProperty, tEdge,
/// tGenericProperty, tCurvature).
struct qzMeshPropertyRecords {
  /// The undirected edge table of a triangle mesh.
  struct QZMESHLIB_EXPORT tEdgeProperty {
    /// One undirected edge. triangle1 is 0xFFFFFFFF while only one triangle
    /// has the edge; a side whose two corners are the same vertex gives an
    /// edge with vertex0 == vertex1; an edge of three or more triangles keeps
    /// the lowest and the highest triangle number.
    struct tEdge {
      std::uint32_t vertex0;   ///< the smaller vertex index
      std::uint32_t vertex1;   ///< the larger vertex index
      std::uint32_t triangle0; ///< the lowest-numbered triangle with this side
      std::uint32_t triangle1; ///< the last further triangle, or 0xFFFFFFFF
    };
    static constexpr std::uint32_t kNoTriangle = 0xFFFFFFFFu;

    bool computed = false;
    /// Indexed by edge number, numbered in the order a scan of the triangles
    /// (sides (c0,c1), (c1,c2), (c2,c0)) first meets them.
    std::vector<tEdge> records;
    /// Per triangle, the edge numbers of its sides (c0,c1), (c1,c2), (c2,c0).
    std::vector<std::array<std::uint32_t, 3>> triangleEdges;
    /// Per vertex, its edges ordered by decreasing index of the other end;
    /// an edge with both ends at the vertex is listed twice.
    std::vector<std::vector<std::uint32_t>> vertexEdges;

    /// Rebuilds the table from the mesh's index buffer. A mesh with an index
    /// of no vertex is not described: one line on standard output, and the
    /// table keeps what it held.
    void compute(const qz::qzTriMesh& mesh);
    /// No bounds checks: t below the triangle count, v below the vertex count.
    const std::uint32_t* getTriangleEdges(std::uint32_t t) const { return triangleEdges[t].data(); }
    const std::vector<std::uint32_t>& getVertexEdges(std::uint32_t v) const { return vertexEdges[v]; }
  };

  template <typename T> struct tGenericProperty {
    std::vector<T> values;
    bool computed = false;
  };

  /// One vertex's principal curvatures, the one of smaller absolute value
  /// first, each after its unit direction (both perpendicular to the normal).
  struct tCurvature {
    Wm4::Vector3<float> minDirection;
    float minCurvature;
    Wm4::Vector3<float> maxDirection;
    float maxCurvature;
  };
};

/// The public face of a mesh-properties class: it holds no data and forwards
/// every operation to the private member of Implementation whose name adds
/// "Implemented". Only Implementation builds and destroys one.
template <class Implementation> class qzMeshPropertiesPublicInterface : public qzMeshPropertyRecords {
public:
  /// Each compute recomputes its property from the current mesh.
  void computeEdges() { self().computeEdgesImplemented(); }
  void computeTriangleNormals() { self().computeTriangleNormalsImplemented(); }
  void computeVertexNormals() { self().computeVertexNormalsImplemented(); }
  /// Builds the edge table first only when it is not built.
  void computeVertexValency() { self().computeVertexValencyImplemented(); }
  /// Computes the vertex normals first only when they are not computed.
  void computeCurvature() { self().computeCurvatureImplemented(); }

  /// Each accessor computes its property on first use and returns it,
  /// writable; the reference lives as long as the object.
  tEdgeProperty& edges() { return self().edgesImplemented(); }
  tGenericProperty<Wm4::Vector3<float>>& triangleNormals() { return self().triangleNormalsImplemented(); }
  tGenericProperty<Wm4::Vector3<float>>& vertexNormals() { return self().vertexNormalsImplemented(); }
  tGenericProperty<std::uint32_t>& vertexValency() { return self().vertexValencyImplemented(); }
  tGenericProperty<tCurvature>& curvature() { return self().curvatureImplemented(); }
  /// The curvature as it stands, computing nothing.
  const tGenericProperty<tCurvature>* pCurvature() const { return self().pCurvatureImplemented(); }
  const qz::qzTriMesh* getMesh() const { return self().getMeshImplemented(); }

private:
  friend Implementation;
  explicit qzMeshPropertiesPublicInterface(const qz::qzTriMesh*) {}
  qzMeshPropertiesPublicInterface(const qzMeshPropertiesPublicInterface&) = default;
  qzMeshPropertiesPublicInterface& operator=(const qzMeshPropertiesPublicInterface&) { return *this; }
  ~qzMeshPropertiesPublicInterface() = default;

  Implementation& self() { return static_cast<Implementation&>(*this); }
  const Implementation& self() const { return static_cast<const Implementation&>(*this); }
};

/// The connectivity and differential properties of one triangle mesh, each
/// derived on demand and then kept: edges, unit triangle normals,
/// angle-weighted unit vertex normals, valencies and principal curvatures.
/// It reads the mesh and never changes it; it holds one reference on it, as
/// qz::qzPointer does: a mesh nothing else references is deleted with the
/// last properties object that holds it, so a mesh on the stack must not be
/// given (build a qz::qzTriMesh over its buffers instead).
/// Properties are snapshots: after the mesh changes, call the compute
/// operations again. A mesh with an index that names no vertex gets one line
/// on standard output per attempt and its properties stay as they were.
/// Threads: one at a time (the accessors fill the object on first use); the
/// curvature draws from the library's shared random sequence.
class QZMESHLIB_EXPORT qzMeshProperties : public qzMeshPropertiesPublicInterface<qzMeshProperties> {
public:
  /// mesh may be null; then no property may be asked for.
  explicit qzMeshProperties(const qz::qzTriMesh* mesh);
  qzMeshProperties(const qzMeshProperties& other);
  qzMeshProperties& operator=(const qzMeshProperties& other);
  ~qzMeshProperties();

private:
  friend class qzMeshPropertiesPublicInterface<qzMeshProperties>;

  void computeEdgesImplemented();
  void computeTriangleNormalsImplemented();
  void computeVertexNormalsImplemented();
  void computeVertexValencyImplemented();
  void computeCurvatureImplemented();
  tEdgeProperty& edgesImplemented();
  tGenericProperty<Wm4::Vector3<float>>& triangleNormalsImplemented();
  tGenericProperty<Wm4::Vector3<float>>& vertexNormalsImplemented();
  tGenericProperty<std::uint32_t>& vertexValencyImplemented();
  tGenericProperty<tCurvature>& curvatureImplemented();
  const tGenericProperty<tCurvature>* pCurvatureImplemented() const { return &mCurvature; }
  const qz::qzTriMesh* getMeshImplemented() const { return mMesh; }

  const qz::qzTriMesh* mMesh;
  tEdgeProperty mEdges;
  tGenericProperty<Wm4::Vector3<float>> mVertexNormals;
  tGenericProperty<std::uint32_t> mVertexValency;
  tGenericProperty<Wm4::Vector3<float>> mTriangleNormals;
  tGenericProperty<tCurvature> mCurvature;
};

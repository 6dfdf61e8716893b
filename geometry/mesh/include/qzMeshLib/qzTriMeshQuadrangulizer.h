#pragma once

#include <qzMeshLib/qzMatrixInterface.h>
#include <qzMeshLib/qzMeshLibExport.h>
#include <qzMeshLib/qzMeshProperties.h>

#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

namespace qz {
class qzGenericGeometry;
class qzProgressNotifierInterface;
class qzTriMesh;
} // namespace qz

class qzCrossField;

/// Turns a triangle mesh into a quad-dominant mesh that follows a cross
/// field: the mesh's vertices split into instances along the field's cut
/// graph (one instance per triangle corner in mCornerInstances), a (u, v)
/// pair per instance (mInstanceUV) whose integer lines follow the field, and
/// quads of the chosen size (mQuadSize, model units, 0.5 by default).
///
/// Ownership: the mesh is borrowed, and kept alive by the reference that
/// the mesh properties hold on it; a mesh that nothing else references is
/// therefore deleted with the last copy, so the caller holds the mesh
/// through a qz::qzPointer of its own. A cross field given to the
/// constructor stays the caller's: it must outlive the quadrangulizer and
/// all its copies, and is never released here. A field the quadrangulizer
/// makes itself is shared by all copies through mOwnedCrossField and
/// released with the last of them. The progress notifier is not owned.
/// One thread at a time per object.
class QZMESHLIB_EXPORT qzTriMeshQuadrangulizer {
public:
  /// field: non-null and already computed; its mesh is the one remeshed.
  /// Sequences empty, no unknowns, quad size 0.5, no notifier.
  explicit qzTriMeshQuadrangulizer(qzCrossField* field);
  /// mesh: non-null, with buffers. Makes a cross field on it with the
  /// field's default settings and computes it; the field is shared by this
  /// object and its copies and released with the last of them.
  explicit qzTriMeshQuadrangulizer(const qz::qzTriMesh* mesh);
  /// Copies share the cross field and the mesh.
  qzTriMeshQuadrangulizer(const qzTriMeshQuadrangulizer& other);
  /// As the copy, the two sequences taken over and left empty in other.
  qzTriMeshQuadrangulizer(qzTriMeshQuadrangulizer&& other) noexcept;
  qzTriMeshQuadrangulizer& operator=(const qzTriMeshQuadrangulizer& other);
  qzTriMeshQuadrangulizer& operator=(qzTriMeshQuadrangulizer&& other) noexcept;
  ~qzTriMeshQuadrangulizer();

  /// The edge length of the quads in model units. A size that is not finite
  /// and positive is refused: the previous size stays.
  void setQuadSizeAbsolute(float size);
  /// Quad size := factor x the largest axis extent of the mesh's box, under
  /// the same rule as setQuadSizeAbsolute.
  void setQuadSizeWRTMeshExtent(float factor);

  /// Cuts the mesh into vertex instances, solves the parameterisation and
  /// extracts its integer isolines as faces: a new geometry of triangles
  /// and/or quads (the caller takes the first reference), or null when no
  /// face is found or an index of the mesh names no vertex. Recomputes
  /// everything on every call; the extraction traces its stages to standard
  /// output.
  qz::qzGenericGeometry* compute();

private:
  friend struct qzTriMeshQuadrangulizerTestAccess;

  using tForm = std::vector<qzMatrixVectors<float>::tIndexedRowElement>;
  using tEquality = std::pair<tForm, float>;
  using tMapMatrix = qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorMap>;

  void computeVertexInstances();
  void computeSalientEdgeConstraints(std::list<tForm>& integerForms, std::list<tEquality>& equalities);
  void computeCutGraphConstraints(std::list<tForm>& integerForms, std::list<tEquality>& equalities);
  void computeSingularVerticesConstraints(std::list<tForm>& integerForms);
  void computeParameterization();
  qz::qzGenericGeometry* extractQuads();

  /// The samples of the integer isolines and how they follow each other.
  struct tIsolineSamples;
  /// Grid nodes where integer u and v lines meet inside a triangle, edge
  /// points where an integer line crosses an edge, and their links per line.
  void sampleIsolines(tIsolineSamples& samples);
  /// Merges the samples that lie within a tenth of a quad, turns the links
  /// into a graph on the nodes and makes its triangles and chordless
  /// quadrilaterals the faces of a new geometry; null without any face.
  qz::qzGenericGeometry* buildGeometry(const tIsolineSamples& samples) const;

  /// The normalised energy's system before the anchor: A (n x n) and b.
  void assembleSystem(tMapMatrix& a, std::vector<float>& b);
  /// The instance held at (0, 0): the first singular vertex's corner in the
  /// first triangle of its first edge; instance 0 without singular vertex.
  std::uint32_t anchorInstance();
  /// Unit field direction of triangle t (the field's angle turned from its
  /// basis about the triangle normal).
  Wm4::Vector3<float> fieldDirection(std::uint32_t t);
  /// The instance that triangle t's corner at vertex v uses.
  std::uint32_t instanceAt(std::uint32_t t, std::uint32_t v) const;

  qz::qzProgressNotifierInterface* mProgressNotifier = nullptr;
  qzCrossField* mCrossField;
  const qz::qzTriMesh* mMesh;
  std::vector<std::uint32_t> mCornerInstances;
  std::vector<float> mInstanceUV;
  float mQuadSize = 0.5f;
  /// Twice the number of vertex instances; 0 until they are computed.
  std::uint32_t mNoUnknowns = 0;
  qzMeshProperties mMeshProperties;
  /// Holds mCrossField when this object made it; empty for a borrowed one.
  std::shared_ptr<qzCrossField> mOwnedCrossField;
};

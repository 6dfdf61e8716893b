#pragma once

// What the tests read and fill inside the quad-meshing records: the cross
// field's sequences as its computation would leave them, and the
// quadrangulizer's members, which have no getters.

#include <qzMeshLib/qzCrossField.h>
#include <qzMeshLib/qzTriMeshQuadrangulizer.h>

#include <list>
#include <memory>
#include <vector>

struct qzCrossFieldTestAccess {
  static std::vector<Wm4::Vector3<float>>& bases(qzCrossField& f) { return f.mTriangleBasis; }
  static std::vector<float>& angles(qzCrossField& f) { return f.mTriangleAngles; }
  static std::vector<std::uint32_t>& singular(qzCrossField& f) { return f.mSingularVertices; }
  static std::vector<float>& jumps(qzCrossField& f) { return f.mEdgeJumps; }
  static std::vector<bool>& cut(qzCrossField& f) { return f.mCutGraph; }
  static std::uint32_t vertices(const qzCrossField& f) { return f.mNoVertices; }
  static std::uint32_t triangles(const qzCrossField& f) { return f.mNoTriangles; }
  static float curvatureThreshold(const qzCrossField& f) { return f.mCurvatureThreshold; }
  static float anisotropyThreshold(const qzCrossField& f) { return f.mAnisotropyThreshold; }
  static const qz::qzProgressNotifierInterface* notifier(const qzCrossField& f) { return f.mProgressNotifier; }
  static const void* workingData(const qzCrossField& f) { return f.mWorkingData; }
  /// The steps of compute one at a time: init makes the working data the
  /// others need and clean releases it.
  static void init(qzCrossField& f) { f.init(); }
  static void findSingularVertices(qzCrossField& f) { f.computeSingularVertices(); }
  static void constrain(qzCrossField& f) { f.computeConstraints(); }
  static void solve(qzCrossField& f) { f.createAndSolveSystem(); }
  static void cutGraph(qzCrossField& f) { f.computeCutGraph(); }
  /// Per edge, whether it produced a curvature constraint; between init and
  /// clean (defined where the working data is known).
  static std::vector<bool> featureEdges(const qzCrossField& f);
  static void clean(qzCrossField& f) { f.clean(); }
};

struct qzTriMeshQuadrangulizerTestAccess {
  using tQuadrangulizer = qzTriMeshQuadrangulizer;
  static const qzCrossField* field(const tQuadrangulizer& q) { return q.mCrossField; }
  static const qz::qzTriMesh* mesh(const tQuadrangulizer& q) { return q.mMesh; }
  static const qz::qzProgressNotifierInterface* notifier(const tQuadrangulizer& q) { return q.mProgressNotifier; }
  static std::vector<std::uint32_t>& corners(tQuadrangulizer& q) { return q.mCornerInstances; }
  static std::vector<float>& uv(tQuadrangulizer& q) { return q.mInstanceUV; }
  static float quadSize(const tQuadrangulizer& q) { return q.mQuadSize; }
  static std::uint32_t unknowns(const tQuadrangulizer& q) { return q.mNoUnknowns; }
  static const qz::qzTriMesh* propertiesMesh(const tQuadrangulizer& q) { return q.mMeshProperties.getMesh(); }
  using tForm = qzTriMeshQuadrangulizer::tForm;
  using tEquality = qzTriMeshQuadrangulizer::tEquality;
  using tMapMatrix = qzTriMeshQuadrangulizer::tMapMatrix;
  using tSamples = qzTriMeshQuadrangulizer::tIsolineSamples;
  /// The steps of compute one at a time, in its order.
  static void instances(tQuadrangulizer& q) { q.computeVertexInstances(); }
  static void salient(tQuadrangulizer& q, std::list<tForm>& forms, std::list<tEquality>& equalities) {
    q.computeSalientEdgeConstraints(forms, equalities);
  }
  static void seams(tQuadrangulizer& q, std::list<tForm>& forms, std::list<tEquality>& equalities) {
    q.computeCutGraphConstraints(forms, equalities);
  }
  static void singularForms(tQuadrangulizer& q, std::list<tForm>& forms) {
    q.computeSingularVerticesConstraints(forms);
  }
  static void assemble(tQuadrangulizer& q, tMapMatrix& a, std::vector<float>& b) { q.assembleSystem(a, b); }
  static std::uint32_t anchor(tQuadrangulizer& q) { return q.anchorInstance(); }
  static void parameterize(tQuadrangulizer& q) { q.computeParameterization(); }
  static void sample(tQuadrangulizer& q, tSamples& samples) { q.sampleIsolines(samples); }
  static qz::qzGenericGeometry* build(const tQuadrangulizer& q, const tSamples& samples) {
    return q.buildGeometry(samples);
  }
  /// Hands the quadrangulizer a field of its own, as its construction from
  /// a mesh does.
  static void adopt(tQuadrangulizer& q, std::shared_ptr<qzCrossField> field) {
    q.mCrossField = field.get();
    q.mOwnedCrossField = std::move(field);
  }
};

// A source model whose buffers came from outside (the application's loader
// fetches them over the network): any coordinates, any index values, 16-bit
// or 32-bit, against a unit cube, through a whole computation on one worker.
// A malformed list must fail the load; nothing may read outside a buffer.
// Bytes: a clearance selector (0, 0.5 or 10^30 by value modulo 3), then a
// mesh as the hierarchy harnesses read it.
#include "../../../bvh/fuzz/FuzzMesh.h"
#include "../../assembly/tests/AssemblyTestMeshes.h"

#include <qzClashComputationLib/ClashTesting.h>
#include <qzClashComputationLib/InstanceDBInterface.h>
#include <qzClashComputationLib/SrcGeometryLoaderInterface.h>

#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <list>

namespace {

class Instances : public clash::InstanceDBInterface {
public:
  std::uint32_t getNoInstances() const override { return 2; }
  std::uint32_t getSourceModelId(std::uint32_t i) const override { return i; }
  /// Boxes that always meet, so that every input reaches the pair test.
  qzBBox getBBox(std::uint32_t) const override { return qzBBox::Make(-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, 1e30f); }
  qz::qzGenericTransformation<float> getTransformation(std::uint32_t) const override { return {}; }
};

class Loader : public clash::SrcGeometryLoaderInterface {
public:
  Loader(const bvhfuzz::FuzzMesh& fuzzed, const bvhfuzz::FuzzMesh& cube) : mMeshes{&cube, &fuzzed} {}
  Status loadGeometry(std::uint32_t source, tGeometry& geometry) override {
    geometry.mVertexBuffer = mMeshes[source]->vertices;
    geometry.mIndexBuffer = mMeshes[source]->indices;
    geometry.mVertexBuffer->IncrementReferences();
    geometry.mIndexBuffer->IncrementReferences();
    return ST_Ok;
  }
  std::uint32_t getNoTriangles(std::uint32_t source) override {
    return std::uint32_t(mMeshes[source]->indices->GetIndexQuantity() / 3);
  }

private:
  const bvhfuzz::FuzzMesh* mMeshes[2];
};

bvhfuzz::FuzzMesh makeCube() {
  const assemblytest::MeshData data = assemblytest::cube(assemblytest::V3(0, 0, 0));
  bvhfuzz::FuzzMesh mesh;
  const qz::qzPointer<qz::qzTriMesh> triangles = assemblytest::makeMesh(data);
  mesh.vertices = triangles->getVertexBuffer();
  mesh.indices = triangles->getIndexBuffer();
  return mesh;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool initialised = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::qzObject::setMutexLockFunctions();
    return true;
  }();
  (void)initialised;
  if (size < 1) return 0;
  const float clearances[3] = {0.0f, 0.5f, 1e30f};
  const float clearance = clearances[data[0] % 3];
  ++data;
  --size;
  bvhfuzz::FuzzMesh fuzzed;
  if (!bvhfuzz::readMesh(data, size, fuzzed)) return 0;
  static const bvhfuzz::FuzzMesh cube = makeCube();
  Instances instances;
  Loader loader(fuzzed, cube);
  clash::ClashTesting::tClashParameters parameters = clash::ClashTesting::MakeDefaultClashParameters();
  parameters.clearance = clearance;
  parameters.noWorkers = 1;
  std::list<clash::ConflictData> conflicts;
  clash::ClashTesting::ComputeConflictsBetweenGroups(instances, loader, {0}, {1}, parameters, conflicts, nullptr);
  return 0;
}

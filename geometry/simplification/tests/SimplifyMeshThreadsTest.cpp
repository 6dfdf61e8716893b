// Workers simplify at once: the run keeps no state of its own, so eight
// threads on one shared mesh and weight buffer write what one thread writes,
// byte for byte.

#include <qzSimplificationLib/MultiPassSimplification.h>
#include <qzSimplificationLib/SingleMeshSimplification.h>

#include "SimplificationMeshes.h"

#include <qzSceneGraph/qzObject.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace simplificationtest;
using SingleMeshSimplification::SimplifyMesh;

namespace {

struct tRun {
  unsigned result = ~0u;
  std::list<std::pair<float, unsigned int>> log;
  std::vector<std::string> levels;
};

tRun simplify(const qz::qzTriMesh& mesh, const qz::qzVertexBuffer& weights, const std::vector<unsigned>& targets) {
  tRun run;
  tOutput output;
  run.result = SimplifyMesh(mesh, &targets, &output, &run.log, &weights, nullptr);
  const std::size_t stride = std::size_t(output.attributes.GetChannelQuantityByte());
  for (const auto& record : output.meshes)
    run.levels.push_back(std::string(reinterpret_cast<const char*>(record.vertexData), record.noVertices * stride) +
                         std::string(reinterpret_cast<const char*>(record.indexData), record.noIndices * 4));
  freeLevels(output);
  return run;
}

} // namespace

TEST(SimplifyMeshThreads, EightWorkersOnOneMeshWriteWhatOneWrites) {
  // The workers create buffers: object ids must be guarded, as the viewer
  // arranges at start-up.
  qz::qzObject::setMutexLockFunctions();
  const auto mesh = makeGrid(48, withNormalsAndTCoords(), wave);
  const qz::qzPointer<qz::qzVertexBuffer> weights =
      MultiPassSimplification::CreateDefaultWeights(MultiPassSimplification::NormalsAndTCoords());
  const unsigned a = unsigned(mesh->GetTriangleQuantity());
  const std::vector<unsigned> targets = {a / 2, a / 5, a / 20};
  const tRun reference = simplify(*mesh, *weights, targets);
  ASSERT_EQ(reference.result, 0u);
  ASSERT_EQ(reference.levels.size(), 3u);

  std::vector<tRun> runs(8);
  std::vector<std::thread> workers;
  for (tRun& run : runs) workers.emplace_back([&] { run = simplify(*mesh, *weights, targets); });
  for (std::thread& worker : workers) worker.join();
  for (const tRun& run : runs) {
    EXPECT_EQ(run.result, 0u);
    EXPECT_EQ(run.log, reference.log);
    EXPECT_EQ(run.levels, reference.levels);
  }
}

// The software feed's preparation beside meshoptimizer: the weld of a
// 5M-vertex low-definition model beside its exact vertex remap, the
// leaf-local tables of 2M triangles (16 a leaf) beside its meshlets of 48
// vertices and 16 triangles; and the loading selection over 1M instances
// with a 1080p id plane (budget 10 ms a still frame).

#include <LumerisPlugin/GeometryBVHWrapper.h>
#include <LumerisPlugin/InstancesBVH.h>
#include <LumerisPlugin/LowDefVertexWelder.h>
#include <LumerisPlugin/SoftEngineLoadSelector.h>

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

/// A triangle soup of a grid: every triangle has its own three vertices
/// (fog = instance of its row band, u = 0), so that about five of six
/// vertices weld away. vertices / 3 triangles.
struct Soup {
  qz::qzPointer<qz::qzVertexBuffer> vertices;
  qz::qzPointer<qz::qzIndexBuffer> indices;

  // Rounds down to whole triangles: 5,000,000 vertices asked for give 1,666,666 triangles and
  // 4,999,998 vertices.
  explicit Soup(int vertexCount) {
    qz::qzAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetFogChannels(1);
    layout.SetTCoordChannels(0, 1);
    const int triangles = vertexCount / 3;
    vertices = new qz::qzVertexBuffer(layout, triangles * 3);
    indices = new qz::qzIndexBuffer(triangles * 3, qz::qzIndexBuffer::IBT_32);
    const int side = 1000;
    for (int t = 0; t < triangles; ++t) {
      // Two triangles share a cell and both start at its corner (x, y); the lower one takes the
      // right side, the upper one the far side. Triangle 2001 is the upper one of cell 1000, so x
      // = 0, y = 1 and its corners are (0, 1), (1, 2), (0, 2).
      const int cell = t / 2, x = cell % side, y = cell / side;
      const bool upper = (t & 1) != 0;
      const int corners[3][2] = {{x, y}, {x + 1, upper ? y + 1 : y}, {upper ? x : x + 1, y + 1}};
      for (int k = 0; k < 3; ++k) {
        const int v = 3 * t + k;
        vertices->Position3(v) = Wm4::Vector3<float>(float(corners[k][0]), float(corners[k][1]), 0.0f);
        // The band comes from the cell's row, not the corner's: rows 0 to 15 give 1, rows 16 to 31
        // give 2. Corners at height 16 thus occur with both values, and those pairs must stay
        // apart in the weld.
        vertices->Fog1(v) = float(1 + y / 16);
        vertices->TCoord1(0, v) = 0.0f;
        (*indices)[v] = v;
      }
    }
  }
};

void BM_WeldLowDefModel(benchmark::State& state) {
  const Soup source(int(state.range(0)));
  kv::client::LowDefVertexWelder welder;
  for (auto _ : state) {
    kv::client::LowDefVertexWelder::tWelded welded;
    benchmark::DoNotOptimize(welder.weldVertices(*source.vertices, *source.indices, welded));
    state.PauseTiming();
    // Dropping the welded buffers while the clock is stopped keeps their release out of the
    // measured time; the next iteration starts with an empty result.
    welded = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WeldLowDefModel)->Arg(5000000)->Unit(benchmark::kMillisecond);

void BM_MeshoptVertexRemap(benchmark::State& state) {
  const Soup source(int(state.range(0)));
  const qz::qzVertexBuffer& vertices = *source.vertices;
  // One entry per input vertex, which is what the remap call writes.
  std::vector<unsigned> remap(std::size_t(vertices.GetVertexQuantity()));
  for (auto _ : state) {
    // Compares whole vertices byte for byte over the full stride, so fog and u count as well as
    // the position. It only makes the remap table and writes no new buffers, unlike the weld it
    // stands beside.
    benchmark::DoNotOptimize(meshopt_generateVertexRemap(
        remap.data(), reinterpret_cast<const unsigned*>(source.indices->getData()),
        std::size_t(source.indices->GetIndexQuantity()), vertices.getDataByte(), remap.size(),
        std::size_t(vertices.GetVertexSizeByte())));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeshoptVertexRemap)->Arg(5000000)->Unit(benchmark::kMillisecond);

/// A welded grid of `triangles` triangles with its hierarchy, 16 a leaf.
struct Grid {
  kv::GeometryBVHWrapper wrapper;

  explicit Grid(int triangles) {
    Soup soup(3 * triangles);
    kv::client::LowDefVertexWelder::tWelded welded;
    kv::client::LowDefVertexWelder().weldVertices(*soup.vertices, *soup.indices, welded);
    // The result holds no buffers when the weld replaced nothing; the soup's own then stay in use.
    if (welded.vertices) {
      soup.vertices = welded.vertices;
      soup.indices = welded.indices;
    }
    qzLinearGenericBVHBuilder builder;
    // The same limit as the 16 triangles a meshlet in the meshoptimizer run, so that both cut the
    // mesh into pieces of like size.
    builder.setMaxPrimitivesPerLeaf(16);
    kv::GeometryBVHWrapper::fillBuilderFromTriangles(builder,
                                                     qzBVHTriangleContainer(soup.vertices.get(), soup.indices.get()));
    builder.build(wrapper.editBVH(), nullptr, 10);
    // The wrapper takes its own references here, which keeps the buffers alive once the local soup
    // goes at the end of the constructor.
    wrapper.setBuffers(soup.vertices.get(), soup.indices.get());
  }
};

void BM_LeafLocalTables(benchmark::State& state) {
  Grid grid(int(state.range(0)));
  // Scratch space kept across iterations, so that later ones can reuse the capacity the first one
  // grew.
  std::vector<std::uint64_t> pairs;
  std::vector<std::uint32_t> slots;
  for (auto _ : state) {
    grid.wrapper.buildLeafLocalTables(pairs, slots);
    // The last corner entry is the number of slots; reading it makes the finished table count as
    // used.
    benchmark::DoNotOptimize(grid.wrapper.getCornerTable()->values().back());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LeafLocalTables)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_MeshoptMeshlets(benchmark::State& state) {
  Grid grid(int(state.range(0)));
  const qz::qzVertexBuffer& vertices = *grid.wrapper.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *grid.wrapper.getIndexBuffer();
  const std::size_t indexCount = std::size_t(indices.GetIndexQuantity());
  // The worst-case number of meshlets. The three arrays are sized from it before the clock runs:
  // 48 vertex references and 16 * 3 corner bytes for each possible meshlet.
  const std::size_t bound = meshopt_buildMeshletsBound(indexCount, 48, 16);
  std::vector<meshopt_Meshlet> meshlets(bound);
  std::vector<unsigned> meshletVertices(bound * 48);
  std::vector<unsigned char> meshletTriangles(bound * 16 * 3);
  for (auto _ : state) {
    // The closing 0.0f is the cone weight: clusters are formed without favouring triangles that
    // face the same way.
    benchmark::DoNotOptimize(meshopt_buildMeshlets(
        meshlets.data(), meshletVertices.data(), meshletTriangles.data(),
        reinterpret_cast<const unsigned*>(indices.getData()), indexCount, vertices.PositionTuple(0),
        std::size_t(vertices.GetVertexQuantity()), std::size_t(vertices.GetVertexSizeByte()), 48, 16, 0.0f));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeshoptMeshlets)->Arg(2000000)->Unit(benchmark::kMillisecond);

/// 1M instances in a 1000 x 1000 grid of unit boxes ahead of the camera, a
/// 1920 x 1088 id plane of random visible instances, default budgets.
void BM_LoadingSelection(benchmark::State& state) {
  const std::uint32_t count = std::uint32_t(state.range(0));
  qzLinearGenericBVHBuilder builder;
  builder.setMaxPrimitivesPerLeaf(1);
  builder.noItems = count;
  builder.itemBBoxes.resize(count);
  builder.itemCenters.resize(count);
  builder.items.resize(count);
  kv::client::InstancesBVH instances;
  // Indexed by instance id. Ids start at 1, hence the extra entry, and entry 0 belongs to no
  // instance.
  std::vector<std::uint32_t> sourceModels(count + 1, 0);
  // Indexed by source model, 1 to 1000, with 500 triangles each; entry 0 is no model and gets -1
  // below.
  std::vector<std::int32_t> triangleCounts(1001, 500);
  triangleCounts[0] = -1;
  for (std::uint32_t p = 0; p < count; ++p) {
    const float x = float(p % 1000) * 2.0f, y = float(p / 1000) * 2.0f;
    builder.itemBBoxes[p] = qzBBox::Make(x, y, 10.0f, x + 1, y + 1, 11.0f);
    builder.itemCenters[p] = Wm4::Vector3<float>(x + 0.5f, y + 0.5f, 10.5f);
    // The primitive is a position in the id list, not an id: primitive p stands for instance p +
    // 1. For p = 2500 the box starts at x = 1000, y = 4, the id is 2501 and the source model is
    // 501.
    builder.items[p] = p;
    builder.sceneBBox.selfUnion(builder.itemBBoxes[p]);
    instances.editInstanceIds().push_back(p + 1);
    sourceModels[p + 1] = 1 + p % 1000;
  }
  auto bvh = std::make_unique<qzGenericBVH>();
  builder.build(*bvh, nullptr, 20);
  instances.setBVH(std::move(bvh));
  std::vector<std::uint32_t> ids(1920u * 1088u);
  // The fixed seed gives the same id plane in every run, so that timings can be compared.
  std::mt19937 random(7);
  // About a third of the pixels get 0, no instance; the others get an id from 1 to count.
  for (std::uint32_t& id : ids) id = random() % 3 == 0 ? 0 : 1 + random() % count;
  qz::qzCamera camera;
  camera.SetFrame({1000, 1000, -500}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0});
  camera.SetFrustum(60.f, 1920.f / 1088.f, 0.1f, 100000.f);
  camera.updateMatrices();
  kv::client::SoftEngineLoadSelector selector;
  // Only a raw pointer goes in, so the width and height must match the vector: 1920 * 1088 =
  // 2,088,960 ids.
  selector.setIdBuffer(ids.data(), 1920, 1088);
  for (auto _ : state) {
    // Camera, id plane and tables stay the same between iterations, so this times repeated
    // selections of a still view.
    selector.selectForLoading(&instances, sourceModels, triangleCounts, camera);
    benchmark::DoNotOptimize(selector.getSelectedSourceModels().size());
  }
  // Taken from the last iteration's selection, after the clock has stopped.
  state.counters["instances"] = double(selector.getSelectedInstances().size());
}
BENCHMARK(BM_LoadingSelection)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

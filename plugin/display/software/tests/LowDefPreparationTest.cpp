#include "QzLogCapture.h"
#include "SoftFeedTestMeshes.h"

#include <LumerisPlugin/GeometryBVHWrapper.h>
#include <LumerisPlugin/LowDefInstanceStates.h>
#include <LumerisPlugin/LowDefModel.h>
#include <LumerisPlugin/LowDefVertexWelder.h>

#include <LiveGenGraphics/ofVisualStateTable.h>
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzRendering/qzMaterialStateTable.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>

using softfeedtest::Held;
using softfeedtest::makeIndices;
using softfeedtest::makeVertices;
using softfeedtest::Vertex;

// A machine without the memory for one array, which cannot be had here:
// the next non-throwing array allocation of exactly this many bytes, armed
// by a test, is refused once. Every other allocation goes to the standard
// operator new[], so the standard operator delete[] frees it.
namespace {
std::atomic<std::size_t> gRefusedArrayBytes{0};
std::atomic<int> gRefusals{0};
} // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  std::size_t armed = size;
  if (size != 0 && gRefusedArrayBytes.compare_exchange_strong(armed, 0)) {
    ++gRefusals;
    return nullptr;
  }
  try {
    return ::operator new[](size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

struct Welded {
  qz::qzPointer<qz::qzVertexBuffer> vertices;
  qz::qzPointer<qz::qzIndexBuffer> indices;
  std::uint32_t count;
};

std::string bytesOf(const qz::qzVertexBuffer& vertices, const qz::qzIndexBuffer& indices) {
  const auto* v = reinterpret_cast<const char*>(vertices.getDataByte());
  const auto* i = reinterpret_cast<const char*>(indices.getData());
  return std::string(v, v ? std::size_t(std::max(vertices.GetChannelQuantityByte(), 0)) : 0) +
         std::string(i, i ? std::size_t(std::max(indices.GetIndexQuantity(), 0)) * 4 : 0);
}

/// The weld's buffers, or the model's own when it welded nothing; the
/// model's buffers are checked to be left as they were.
Welded weldInto(kv::client::LowDefVertexWelder& welder, const qz::qzPointer<qz::qzVertexBuffer>& vertices,
                const qz::qzPointer<qz::qzIndexBuffer>& indices) {
  const std::string before = bytesOf(*vertices, *indices);
  const int quantity = vertices->GetVertexQuantity();
  kv::client::LowDefVertexWelder::tWelded welded;
  Welded result{vertices, indices, welder.weldVertices(*vertices, *indices, welded)};
  EXPECT_EQ(vertices->GetVertexQuantity(), quantity) << "the model's buffers are only read";
  EXPECT_TRUE(bytesOf(*vertices, *indices) == before) << "the model's buffers are only read";
  EXPECT_EQ(welded.vertices == nullptr, welded.indices == nullptr);
  if (welded.vertices) {
    result.vertices = welded.vertices;
    result.indices = welded.indices;
  }
  EXPECT_EQ(std::uint32_t(result.vertices->GetVertexQuantity()), result.count);
  return result;
}

Welded weld(const std::vector<Vertex>& vertices, const std::vector<std::int32_t>& indices) {
  kv::client::LowDefVertexWelder welder;
  return weldInto(welder, makeVertices(vertices), makeIndices(indices));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

} // namespace

TEST(LowDefVertexWelder, MergesOnlyVerticesOfTheSamePositionInstanceAndMaterial) {
  // The box spans 262,143 units on x: one quantisation step is one unit.
  struct Case {
    const char* what;
    Vertex second;
    std::uint32_t vertices;
  };
  const Case cases[] = {
      {"same position, fog and u", {5, 0, 0, 1, 2}, 3},
      {"another fog (instance)", {5, 0, 0, 3, 2}, 4},
      {"another u (material)", {5, 0, 0, 1, 7}, 4},
      {"within one step", {5.5f, 0, 0, 1, 2}, 3},
      {"one step apart", {6.2f, 0, 0, 1, 2}, 4},
  };
  for (const Case& c : cases) {
    const Welded w = weld({{5, 0, 0, 1, 2}, {262143, 0, 0, 1, 2}, c.second, {0, 0, 0, 1, 2}}, {0, 1, 3, 2, 1, 3});
    EXPECT_EQ(w.count, c.vertices) << c.what;
    EXPECT_EQ(w.vertices->GetVertexQuantity(), int(c.vertices)) << c.what;
    if (c.vertices == 3) {
      // Vertex 2 maps to vertex 0, which takes the mean position.
      EXPECT_EQ((*w.indices)[3], 0) << c.what;
      EXPECT_FLOAT_EQ(w.vertices->Position3(0)[0], (5 + c.second.x) / 2) << c.what;
      EXPECT_EQ((*w.indices)[2], 2) << c.what; // vertex 3 renumbered
    }
  }
}

TEST(LowDefVertexWelder, ManyDuplicatesMergeToTheirDistinctPositionsAndValues) {
  // 20,000 vertices drawn from 600 tuples: positions on a 2,048-unit integer
  // grid (whole quantisation steps apart), fog and u anywhere in 24 bits, so
  // that every digit of the keys varies. The weld leaves exactly the
  // distinct tuples, and each index names its own.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(0, 2047), value(0, (1 << 24) - 1), pick(0, 599);
  std::vector<Vertex> pool{{0, 0, 0, 1, 1}, {2047, 2047, 2047, 1, 1}}; // the box
  while (pool.size() < 600)
    pool.push_back({float(coordinate(random)), float(coordinate(random)), float(coordinate(random)),
                    float(value(random)), float(value(random))});
  const auto tuple = [](const Vertex& v) { return std::array<float, 5>{v.x, v.y, v.z, v.fog, v.u}; };
  std::vector<Vertex> vertices(pool.begin(), pool.begin() + 2);
  std::vector<std::int32_t> indices;
  std::set<std::array<float, 5>> distinct{tuple(pool[0]), tuple(pool[1])};
  for (int i = 0; i < 20000; ++i) {
    vertices.push_back(pool[std::size_t(pick(random))]);
    indices.push_back(std::int32_t(vertices.size() - 1));
    distinct.insert(tuple(vertices.back()));
  }
  const Welded w = weld(vertices, indices);
  EXPECT_EQ(w.count, distinct.size());
  std::set<std::array<float, 5>> after;
  for (std::uint32_t v = 0; v < w.count; ++v) {
    const Wm4::Vector3<float>& p = w.vertices->Position3(int(v));
    after.insert({p[0], p[1], p[2], w.vertices->Fog1(int(v)), w.vertices->TCoord1(0, int(v))});
  }
  EXPECT_EQ(after, distinct);
  for (std::size_t i = 0; i < indices.size(); i += 97) {
    const int v = (*w.indices)[int(i)];
    const Wm4::Vector3<float>& p = w.vertices->Position3(v);
    EXPECT_EQ((std::array<float, 5>{p[0], p[1], p[2], w.vertices->Fog1(v), w.vertices->TCoord1(0, v)}),
              tuple(vertices[i + 2]))
        << i;
  }
}

TEST(LowDefVertexWelder, OddInputWeldsWithoutUndefinedBehaviour) {
  struct Case {
    const char* what;
    std::vector<Vertex> vertices;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"a single point", {{3, 3, 3, 1, 0}, {3, 3, 3, 1, 0}, {3, 3, 3, 1, 0}}, 1},
      {"coincident points of two instances", {{3, 3, 3, 1, 0}, {3, 3, 3, 2, 0}, {3, 3, 3, 1, 0}}, 2},
      {"NaN coordinates quantise as the minimum", {{kNaN, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {3, 0, 0, 1, 0}}, 2},
      {"an infinite coordinate", {{kInf, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {-kInf, 2, 0, 1, 0}}, 1},
      {"NaN and negative fog and u", {{0, 0, 0, kNaN, -4}, {1, 0, 0, -1, kNaN}, {0, 1, 0, 0, 0}}, 3},
      {"huge fog and u saturate", {{0, 0, 0, 1e30f, 1e30f}, {1, 0, 0, kInf, kInf}, {0, 1, 0, 0, 0}}, 3},
  };
  for (const Case& c : cases) {
    const Welded w = weld(c.vertices, {0, 1, 2});
    EXPECT_EQ(w.count, c.expected) << c.what;
    for (int i = 0; i < 3; ++i) EXPECT_LT((*w.indices)[i], int(w.count)) << c.what;
  }
}

TEST(LowDefVertexWelder, IdsPastTwentyFourBitsLogOneWarning) {
  qztest::LogCapture log;
  const Welded w = weld({{0, 0, 0, 16777216.0f + 5, 0}, {1, 0, 0, 16777216.0f * 2, 0}, {0, 1, 0, 5, 0}}, {0, 1, 2});
  EXPECT_EQ(w.count, 3u);
  int warnings = 0;
  for (const auto& line : log.lines()) warnings += line.type == qz::WARNING ? 1 : 0;
  EXPECT_EQ(warnings, 1);
}

// A model written instance after instance is welded run by run of one fog
// value; one whose instances interleave through the sort of all its keys.
// Both give the same vertices, bytes and indices: here the same model with
// one more vertex of the first instance at its end, which nothing merges
// with (its own u), so that its instances interleave. From 65,536 vertices
// on the runs are welded in parts on several threads, while the sort stays
// whole: the larger model checks the parts against it, its box set by its
// last vertex, which falls in the last part.
TEST(LowDefVertexWelder, InstancesWrittenTogetherWeldAsInterleavedOnesDo) {
  for (const int instances : {300, 4000}) {
    SCOPED_TRACE(instances);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> cell(0, 1), jitter(1, 4), material(0, 2), size(1, 60);
    // The box spans 262,143 units: one quantisation step is one unit, and a
    // jitter of tenths stays within it while giving each vertex its own
    // floats.
    std::vector<Vertex> vertices{{0, 0, 0, 1, 0}};
    for (int instance = 1; instance <= instances; ++instance)
      for (int k = size(random); k > 0; --k)
        vertices.push_back({float(cell(random) * 37) + 0.1f * float(jitter(random)), float(cell(random) * 41),
                            float(cell(random) * 43) + 0.1f * float(jitter(random)), float(instance),
                            float(material(random))});
    vertices.push_back({262143, 262143, 262143, float(instances + 1), 0});
    ASSERT_EQ(vertices.size() >= 65536, instances > 300);
    std::vector<std::int32_t> indices;
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3)
      for (std::size_t k = 0; k < 3; ++k) indices.push_back(std::int32_t(i + k));
    const Welded together = weld(vertices, indices);
    std::vector<Vertex> interleaved = vertices;
    interleaved.push_back({100.5f, 100.5f, 100.5f, 1, 999999});
    const Welded apart = weld(interleaved, indices);

    // One vertex per whole-unit cell, instance and material: a box or scale
    // gone wrong in one part would split or merge others.
    std::set<std::array<int, 5>> cells;
    for (const Vertex& v : vertices) cells.insert({int(v.x), int(v.y), int(v.z), int(v.fog), int(v.u)});
    EXPECT_EQ(together.count, cells.size());
    ASSERT_LT(together.count, vertices.size() * 3 / 4) << "the model has duplicates to merge";
    ASSERT_EQ(apart.count, together.count + 1);
    const std::size_t stride = std::size_t(together.vertices->GetVertexSizeByte());
    EXPECT_EQ(std::memcmp(together.vertices->getDataByte(), apart.vertices->getDataByte(), together.count * stride),
              0);
    for (int i = 0; i < int(indices.size()); ++i) ASSERT_EQ((*together.indices)[i], (*apart.indices)[i]) << i;
    // Each corner names a vertex of its own cell, instance and material:
    // the representatives copied in parts land where the indices look.
    for (int i = 0; i < int(indices.size()); ++i) {
      const Vertex& was = vertices[std::size_t(indices[std::size_t(i)])];
      const int now = (*together.indices)[i];
      ASSERT_LT(now, int(together.count)) << i;
      const Wm4::Vector3<float> p = together.vertices->Position3(now);
      ASSERT_EQ((std::array<int, 5>{int(p[0]), int(p[1]), int(p[2]), int(together.vertices->Fog1(now)),
                                    int(together.vertices->TCoord1(0, now))}),
                (std::array<int, 5>{int(was.x), int(was.y), int(was.z), int(was.fog), int(was.u)}))
          << i;
    }
    EXPECT_FLOAT_EQ(apart.vertices->TCoord1(0, int(together.count)), 999999.0f);
  }
}

// Without the memory for the welded array nothing is welded: the model is
// drawn as it is, its buffers untouched (over 2^16 vertices, so that the
// weld runs in parts up to the copy).
TEST(LowDefVertexWelder, AWeldWithoutMemoryForTheWeldedArrayLeavesTheModelAsItIs) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> cell(0, 1), size(10, 40);
  std::vector<Vertex> vertices{{0, 0, 0, 0, 0}, {262143, 262143, 262143, 0, 0}};
  for (int instance = 1; vertices.size() < 90000; ++instance)
    for (int k = size(random); k > 0; --k)
      vertices.push_back({float(cell(random) * 9), float(cell(random) * 5), 0.f, float(instance), float(k % 2)});
  std::vector<std::int32_t> indices;
  for (std::size_t i = 0; i < vertices.size(); ++i) indices.push_back(std::int32_t(vertices.size() - 1 - i));
  const Welded inParts = weld(vertices, indices);
  ASSERT_LT(inParts.count, vertices.size() / 2);
  const std::size_t bytes = inParts.count * std::size_t(inParts.vertices->GetVertexSizeByte());
  const std::size_t indexBytes = indices.size() * sizeof(std::int32_t);
  ASSERT_NE(bytes, indexBytes);

  // Either welded array refused: the vertices or the indices.
  for (const std::size_t refusedBytes : {bytes, indexBytes}) {
    const qz::qzPointer<qz::qzVertexBuffer> model = makeVertices(vertices);
    const qz::qzPointer<qz::qzIndexBuffer> modelIndices = makeIndices(indices);
    kv::client::LowDefVertexWelder welder;
    gRefusals = 0;
    gRefusedArrayBytes = refusedBytes;
    const Welded refused = weldInto(welder, model, modelIndices);
    gRefusedArrayBytes = 0;
    ASSERT_EQ(gRefusals, 1) << "the welded array of " << refusedBytes << " bytes was not refused";
    EXPECT_EQ(refused.count, vertices.size());
    EXPECT_EQ(refused.vertices.get(), model.get()) << "the model is drawn as it is";
    // The same welder welds the next model whole.
    const Welded again = weldInto(welder, makeVertices(vertices), makeIndices(indices));
    ASSERT_EQ(again.count, inParts.count);
    EXPECT_EQ(std::memcmp(again.vertices->getDataByte(), inParts.vertices->getDataByte(), bytes), 0);
    EXPECT_EQ(std::memcmp(again.indices->getData(), inParts.indices->getData(), indexBytes), 0);
  }
}

TEST(LowDefVertexWelder, IndicesOutsideTheBufferLeaveItAsItIs) {
  const Welded w = weld({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 3});
  EXPECT_EQ(w.count, 3u);
  EXPECT_EQ((*w.indices)[2], 3);
}

namespace {

/// Instances 1 to 4 with their states; the low-definition sets sized to
/// `slots` instance slots.
struct LowDefStates : ::testing::Test {
  qz2SATState a{8}, b{8}, c{8}, d{8};
  of::ofVisualStateTable table{nullptr};
  kv::client::LowDefInstanceStates states;
  kv::client::LowDefModel model;
  std::vector<std::uint64_t> pairs;
  std::vector<std::uint32_t> slots;

  void SetUp() override {
    table.initializeVisualStateTable(7);
    table.resetStateForAll(0xFF);
  }
  void rebuild(qz::qzGeometry* geometry) {
    model.rebuild(geometry, {}, pairs, slots, states, &table, &a, &b, &d, &c);
  }
};

} // namespace

TEST_F(LowDefStates, StatesSplitInstancesIntoTheFourSets) {
  rebuild(softfeedtest::rowOfTriangles({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(states.getPresentInstances(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  struct Case {
    std::uint32_t instance;
    std::uint8_t state;
    bool inA, inB, inC, inD;
  };
  const Case cases[] = {{1, 0x00, true, false, true, false}, {2, 0x01, false, false, true, false},
                        {3, 0x05, false, false, true, true}, {4, 0x06, true, true, true, false},
                        {5, 0x20, true, false, false, false}, {6, 0x04, false, false, true, true}};
  for (const Case& k : cases) table.setState({k.instance}, k.state);
  states.updateLowDefStates();
  for (const Case& k : cases) {
    EXPECT_EQ(a.getVar(k.instance), k.inA) << int(k.state);
    EXPECT_EQ(b.getVar(k.instance), k.inB) << int(k.state);
    EXPECT_EQ(c.getVar(k.instance), k.inC) << int(k.state);
    EXPECT_EQ(d.getVar(k.instance), k.inD) << int(k.state);
  }
  // The copies follow: ghost = {3, 6}, drawn = {1, 4, 5}.
  states.filterGhostCopy(*model.getBase(), *model.getGhost());
  states.filterDrawnCopy(*model.getBase(), *model.getDrawn(), nullptr, 9);
  // Kept triangles, and the instance of each through its first corner's
  // vertex (the vertices of one triangle carry one instance).
  auto instancesOf = [&](const kv::GeometryBVHWrapper& copy) {
    std::vector<std::uint32_t> found;
    for (unsigned p : softfeedtest::leafPositions(copy.getBVH())) {
      const std::uint32_t vertex = copy.getSlotTable()->values()[copy.getCornerTable()->values()[3 * p]];
      found.push_back(std::uint32_t(copy.getVertexBuffer()->Fog1(int(vertex))));
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(instancesOf(*model.getGhost()), (std::vector<std::uint32_t>{3, 6}));
  EXPECT_EQ(instancesOf(*model.getDrawn()), (std::vector<std::uint32_t>{1, 4, 5}));
}

TEST_F(LowDefStates, TheBaseWrapperCarriesPerTriangleTablesAndTheGhostCopyNone) {
  rebuild(softfeedtest::rowOfTriangles({1, 2}));
  ASSERT_NE(model.getModel(), nullptr);
  EXPECT_EQ(model.getBase()->getMaterialTable()->values(), (std::vector<std::uint32_t>{3, 3}));
  ASSERT_NE(model.getBase()->getObjectIdTable(), nullptr);
  EXPECT_EQ(model.getGhost()->getObjectIdTable(), nullptr);
  EXPECT_TRUE(model.getGhost()->getMaterialTable()->values().empty());
  EXPECT_NE(model.getDrawn()->getObjectIdTable(), nullptr);
  // Welded: the six vertices stay six (two instances).
  EXPECT_EQ(model.getModel()->getVertexBuffer()->GetVertexQuantity(), 6);
  rebuild(nullptr);
  EXPECT_EQ(model.getBase(), nullptr);
  EXPECT_EQ(model.getDrawn(), nullptr);
}

// Two copies of instance 1 in one place weld into one: the slot positions
// that the copies share are read from the welded vertices of the model's
// welded copy. The given model is only read (its save may be reading it):
// it keeps its nine vertices and its bytes.
TEST_F(LowDefStates, SlotPositionsAreThoseOfTheWeldedCopyAndTheModelIsLeftAsItIs) {
  const qz::qzPointer<qz::qzGeometry> given = softfeedtest::rowOfTriangles({1, 2, 1}, 0.0f);
  const std::string before = bytesOf(*given->getVertexBuffer(), *given->getIndexBuffer());
  rebuild(given.get());
  EXPECT_EQ(bytesOf(*given->getVertexBuffer(), *given->getIndexBuffer()), before);
  EXPECT_EQ(given->getVertexBuffer()->GetVertexQuantity(), 9);
  ASSERT_NE(model.getModel(), given.get());
  const qz::qzVertexBuffer& vertices = *model.getModel()->getVertexBuffer();
  ASSERT_EQ(vertices.GetVertexQuantity(), 6);
  for (const kv::GeometryBVHWrapper* copy : {model.getBase(), model.getGhost(), model.getDrawn()}) {
    EXPECT_EQ(copy->getVertexBuffer(), &vertices);
    const std::vector<std::uint32_t>& slots = copy->getSlotTable()->values();
    const float* positions = copy->getSlotPositions();
    ASSERT_NE(positions, nullptr);
    ASSERT_FALSE(slots.empty());
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      ASSERT_LT(slots[slot], 6u);
      const Wm4::Vector3<float> p = vertices.Position3(int(slots[slot]));
      for (int k = 0; k < 3; ++k) EXPECT_EQ(positions[3 * slot + k], p[k]) << "slot " << slot;
    }
  }
}

TEST_F(LowDefStates, InstanceIdsPastTheSetsAreSkipped) {
  qz2SATState none(0);
  // Instance 200 lies past the eight slots; without a cache the sets have none.
  rebuild(softfeedtest::rowOfTriangles({1, 200}));
  EXPECT_EQ(states.getPresentInstances(), (std::vector<std::uint32_t>{1}));
  model.rebuild(softfeedtest::rowOfTriangles({1, 2}), {}, pairs, slots, states, &table, &none, &none, &none, &none);
  EXPECT_TRUE(states.getPresentInstances().empty());
  states.updateLowDefStates();
  states.filterDrawnCopy(*model.getBase(), *model.getDrawn(), nullptr, 0);
  EXPECT_EQ(model.getDrawn()->getBVH().getNode(0).getNoPrimitives(), 0u);
}

TEST_F(LowDefStates, AnInstanceSpanningItsBoxIsCovered) {
  // Instance 1: a triangle over (0..1, 0..1, 0); instance 2 the same.
  rebuild(softfeedtest::rowOfTriangles({1, 2}, 0.0f));
  struct Case {
    const char* what;
    qzBBox box2;
    bool covered;
  };
  const Case cases[] = {
      {"the same box", qzBBox::Make(0, 0, 0, 1, 1, 0), true},
      {"within 10 %", qzBBox::Make(-0.05f, 0, 0, 1.05f, 1, 0), true},
      {"a small proxy of a large part", qzBBox::Make(0, 0, 0, 10, 10, 10), false},
  };
  for (const Case& k : cases) {
    qz2SATState covered(8);
    model.testLowDefCoverage({qzBBox(), qzBBox::Make(9, 9, 9, 10, 10, 10), k.box2}, covered);
    EXPECT_EQ(covered.getVar(2), k.covered) << k.what;
    EXPECT_EQ(covered.getVar(1), 0u) << k.what;
  }
  // Boxes past the covered set are not read.
  qz2SATState small(2);
  model.testLowDefCoverage({qzBBox(), qzBBox::Make(0, 0, 0, 1, 1, 0), qzBBox::Make(0, 0, 0, 1, 1, 0)}, small);
  EXPECT_EQ(small.getNoTrueVars(), 1u);
}

TEST_F(LowDefStates, ModelsWithoutTrianglesWithSixteenBitOrDamagedIndices) {
  // No vertex and no index: nothing present, every copy empty.
  rebuild(new qz::qzGeometry(makeVertices({}), makeIndices({})));
  EXPECT_TRUE(states.getPresentInstances().empty());
  states.updateLowDefStates();
  states.filterGhostCopy(*model.getBase(), *model.getGhost());
  states.filterDrawnCopy(*model.getBase(), *model.getDrawn(), nullptr, 0);
  EXPECT_TRUE(softfeedtest::leafPositions(model.getDrawn()->getBVH()).empty());
  qz2SATState covered(8);
  model.testLowDefCoverage(std::vector<qzBBox>(8), covered);
  EXPECT_EQ(covered.getNoTrueVars(), 0u);

  // 16-bit indices: the model is used unwelded, read as 16-bit throughout.
  qz::qzGeometry* shorts = softfeedtest::rowOfTriangles({1, 2}, 0.0f);
  ASSERT_TRUE(shorts->getIndexBuffer()->ConvertToShort());
  rebuild(shorts);
  EXPECT_EQ(states.getPresentInstances(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(model.getBase()->getMaterialTable()->values(), (std::vector<std::uint32_t>{3, 3}));
  model.testLowDefCoverage({qzBBox(), qzBBox::Make(0, 0, 0, 1, 1, 0), qzBBox::Make(5, 5, 5, 9, 9, 9)}, covered);
  EXPECT_EQ(covered.getVar(1), 1u);
  EXPECT_EQ(covered.getVar(2), 0u);

  // An index past the vertices: the model stays unwelded, the damaged
  // triangle keeps its instance but no slot names a missing vertex and it
  // counts for no coverage.
  qz::qzGeometry* damaged = softfeedtest::rowOfTriangles({1, 2}, 0.0f);
  (*damaged->getIndexBuffer())[4] = 99;
  rebuild(damaged);
  EXPECT_EQ(states.getPresentInstances(), (std::vector<std::uint32_t>{1, 2}));
  for (std::uint32_t slot : model.getBase()->getSlotTable()->values()) EXPECT_LT(slot, 6u);
  qz2SATState none(8);
  model.testLowDefCoverage({qzBBox(), qzBBox::Make(0, 0, 0, 1, 1, 0), qzBBox::Make(0, 0, 0, 1, 1, 0)}, none);
  EXPECT_EQ(none.getVar(1), 1u);
  EXPECT_EQ(none.getVar(2), 0u);
}

namespace {

/// Runs `task` on a thread allowed on one processor only, where the
/// preparation makes each of its passes in one part.
template <class Task> void onOneProcessor(const Task& task) {
  std::thread thread([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(sched_getcpu(), &set);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof set, &set), 0);
    task();
  });
  thread.join();
}

template <class T> std::string bytesOfValues(const T* values, std::size_t count) {
  if (values == nullptr) return "none";
  return std::string(reinterpret_cast<const char*>(values), count * sizeof(T));
}

/// Every byte a wrapper draws with: its hierarchy and its tables.
std::string bytesOfWrapper(const kv::GeometryBVHWrapper& wrapper) {
  const qzGenericBVH& bvh = wrapper.getBVH();
  const auto table = [](const kv::UIntVectorWrapper* values) {
    return values == nullptr ? std::string("none") : bytesOfValues(values->values().data(), values->values().size());
  };
  return bytesOfValues(bvh.getNodes().data(), std::size_t(bvh.getNoNodes())) + "|" +
         bytesOfValues(bvh.getPrimitives().data(), std::size_t(bvh.getNoPrimitives())) + "|" +
         table(wrapper.getCornerTable()) + "|" + table(wrapper.getSlotTable()) + "|" +
         bytesOfValues(wrapper.getSlotPositions(), 3 * wrapper.getSlotTable()->values().size()) + "|" +
         table(wrapper.getMaterialTable()) + "|" + table(wrapper.getObjectIdTable());
}

} // namespace

// From 65,536 triangles on the preparation's passes run in parts on several
// threads: the three wrappers, the per-triangle ids, the present instances
// and set A, and both filtered copies, are byte for byte those that one
// part makes. 40,000 instances of three triangles each (one left out of
// the sets, some hidden, ghosted or drawn at full definition), their
// vertices written together and welding within each.
TEST(LowDefPreparation, APreparationInPartsMakesWhatOnePartMakes) {
  constexpr std::uint32_t kInstances = 40000;
  constexpr int kFan[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}};
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(0.f, 1000.f);
  std::vector<Vertex> vertices;
  std::vector<std::int32_t> indices;
  for (std::uint32_t instance = 1; instance <= kInstances; ++instance) {
    const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
    const float corners[4][3] = {{x, y, z}, {x + 1, y, z}, {x, y + 1, z}, {x, y, z + 1}};
    // A fan of three triangles over four corners, each triangle with
    // vertices of its own.
    for (const auto& triangle : kFan)
      for (const int corner : triangle) {
        indices.push_back(std::int32_t(vertices.size()));
        vertices.push_back({corners[corner][0], corners[corner][1], corners[corner][2], float(instance),
                            float(instance % 7)});
      }
  }
  const qz::qzPointer<qz::qzGeometry> given = new qz::qzGeometry(makeVertices(vertices), makeIndices(indices));
  // Instance kInstances lies past the sets.
  of::ofVisualStateTable table{nullptr};
  table.initializeVisualStateTable(kInstances);
  table.resetStateForAll(0xFF);
  std::vector<std::uint32_t> hidden, ghosted, selected;
  qz2SATState drawnNow(kInstances);
  for (std::uint32_t instance = 1; instance < kInstances; ++instance) {
    const std::uint32_t pick = random() % 16;
    if (pick == 0) hidden.push_back(instance);
    if (pick == 1) ghosted.push_back(instance);
    if (pick == 2) selected.push_back(instance);
    if (pick == 3) drawnNow.setTrue(instance);
  }
  table.setState(hidden, 0x01);
  table.setState(ghosted, 0x04);
  table.setState(selected, 0x02);

  const auto prepare = [&] {
    qz2SATState a(kInstances), b(kInstances), c(kInstances), d(kInstances);
    kv::client::LowDefInstanceStates states;
    kv::client::LowDefModel model;
    std::vector<std::uint64_t> pairs;
    std::vector<std::uint32_t> slots;
    model.rebuild(given.get(), {}, pairs, slots, states, &table, &a, &b, &d, &c);
    std::vector<std::string> made{bytesOfWrapper(*model.getBase()), bytesOfWrapper(*model.getGhost()),
                                  bytesOfWrapper(*model.getDrawn())};
    made.push_back(bytesOfValues(states.getTriangleInstances().data(), states.getTriangleInstances().size()));
    made.push_back(bytesOfValues(states.getPresentInstances().data(), states.getPresentInstances().size()));
    made.push_back(bytesOfValues(a.getData(), a.getNoDataChunks()));
    states.updateLowDefStates();
    states.setDrawnNow(&drawnNow);
    states.filterGhostCopy(*model.getBase(), *model.getGhost());
    states.filterDrawnCopy(*model.getBase(), *model.getDrawn(), nullptr, 9);
    made.push_back(bytesOfWrapper(*model.getGhost()));
    made.push_back(bytesOfWrapper(*model.getDrawn()));
    return made;
  };
  std::vector<std::string> inOnePart;
  onOneProcessor([&] { inOnePart = prepare(); });
  const std::vector<std::string> inParts = prepare();
  ASSERT_EQ(inParts.size(), inOnePart.size());
  const char* const names[] = {"base", "ghost copy", "drawn copy", "triangle instances", "present instances",
                               "set A", "filtered ghost copy", "filtered drawn copy"};
  for (std::size_t k = 0; k < inParts.size(); ++k) EXPECT_TRUE(inParts[k] == inOnePart[k]) << names[k];
  EXPECT_FALSE(inParts[7] == inParts[2]) << "the drawn copy's filter leaves triangles out";
}

// Seeded models of several shapes: leaves of one triangle to a single
// leaf, instances written together or interleaved, ids past the sets, and
// states that keep almost all, some or almost none of the triangles. Each
// is prepared in parts and in one part, then filtered twice in place, the
// states changed between, and every filter leaves the same bytes: so that
// the numbering runs, the cut of the filters into subtrees (leaves keeping
// nothing on their edges included) and the words of set A shared by
// instances of two parts are checked over many splits.
TEST(LowDefPreparation, SeededModelsPreparedAndFilteredInPartsMatchOnePart) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one processor: every pass runs in one part";
  struct Case {
    const char* what;
    std::uint32_t perLeaf;
    bool interleaved;
    int mostTrianglesAnInstance;
  };
  const Case cases[] = {
      {"leaves of one triangle", 1, false, 40},
      {"leaves of sixteen", 16, false, 6},
      {"instances interleaved", 16, true, 20},
      {"a hierarchy shallower than the cut", 4000, false, 300},
      {"a single leaf", 1u << 20, false, 30},
  };
  constexpr int kFan[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}};
  for (const Case& c : cases) {
    for (const unsigned seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
      std::mt19937 random(seed);
      std::uniform_real_distribution<float> coordinate(0.f, 1000.f);
      std::uniform_int_distribution<int> perInstance(1, c.mostTrianglesAnInstance);
      const std::uint32_t triangles = 65536 + random() % 30000;
      // Each triangle: its instance and the corners of its instance's fan.
      struct Triangle {
        std::uint32_t instance;
        std::array<std::array<float, 3>, 3> corners;
      };
      std::vector<Triangle> order;
      std::uint32_t instance = 0;
      while (order.size() < triangles) {
        ++instance;
        const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
        const float corners[4][3] = {{x, y, z}, {x + 1, y, z}, {x, y + 1, z}, {x, y, z + 1}};
        for (int t = perInstance(random); t > 0 && order.size() < triangles; --t) {
          Triangle triangle{instance, {}};
          for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) triangle.corners[k][a] = corners[kFan[t % 3][k]][a];
          order.push_back(triangle);
        }
      }
      if (c.interleaved) std::shuffle(order.begin(), order.end(), random);
      std::vector<Vertex> vertices;
      std::vector<std::int32_t> indices;
      for (const Triangle& triangle : order)
        for (const auto& corner : triangle.corners) {
          indices.push_back(std::int32_t(vertices.size()));
          vertices.push_back({corner[0], corner[1], corner[2], float(triangle.instance), float(triangle.instance % 5)});
        }
      const qz::qzPointer<qz::qzGeometry> given = new qz::qzGeometry(makeVertices(vertices), makeIndices(indices));
      // The last twentieth of the instances lies past the sets.
      const std::uint32_t slots = instance - instance / 20;
      of::ofVisualStateTable table{nullptr};
      table.initializeVisualStateTable(slots);
      qz2SATState drawnNow(slots);
      // States for one round: hidden and ghosted with the given odds (in
      // 1/16), a few selected, some drawn at full definition.
      const auto setStates = [&](std::uint32_t hiddenOdds, std::uint32_t ghostedOdds) {
        table.resetStateForAll(0xFF);
        drawnNow.clear(false);
        std::vector<std::uint32_t> hidden, ghosted, selected;
        for (std::uint32_t i = 1; i < slots; ++i) {
          const std::uint32_t pick = random() % 16;
          if (pick < hiddenOdds) hidden.push_back(i);
          else if (pick < hiddenOdds + ghostedOdds) ghosted.push_back(i);
          else if (random() % 8 == 0) selected.push_back(i);
          if (random() % 8 == 0) drawnNow.setTrue(i);
        }
        table.setState(hidden, 0x01);
        table.setState(ghosted, 0x04);
        table.setState(selected, 0x02);
      };
      const std::uint32_t rounds[2][2] = {{1 + std::uint32_t(random() % 14), 1},
                                          {random() % 2 == 0 ? 15u : 0u, 1 + std::uint32_t(random() % 14)}};
      kv::client::LowDefModel::tHierarchyParameters parameters;
      parameters.trianglesPerLeaf = c.perLeaf;
      const auto prepare = [&] {
        qz2SATState a(slots), b(slots), cSet(slots), d(slots);
        kv::client::LowDefInstanceStates states;
        kv::client::LowDefModel model;
        std::vector<std::uint64_t> pairs;
        std::vector<std::uint32_t> slotScratch;
        model.rebuild(given.get(), parameters, pairs, slotScratch, states, &table, &a, &b, &d, &cSet);
        std::vector<std::string> made{bytesOfWrapper(*model.getBase()), bytesOfWrapper(*model.getGhost()),
                                      bytesOfWrapper(*model.getDrawn()),
                                      bytesOfValues(a.getData(), a.getNoDataChunks())};
        states.setDrawnNow(&drawnNow);
        for (const auto& round : rounds) {
          setStates(round[0], round[1]);
          states.updateLowDefStates();
          states.filterGhostCopy(*model.getBase(), *model.getGhost());
          states.filterDrawnCopy(*model.getBase(), *model.getDrawn(), nullptr, 9);
          made.push_back(bytesOfWrapper(*model.getGhost()));
          made.push_back(bytesOfWrapper(*model.getDrawn()));
        }
        return made;
      };
      // Both preparations draw the same states from a generator at the
      // same point.
      const std::mt19937 before = random;
      std::vector<std::string> inOnePart;
      onOneProcessor([&] { inOnePart = prepare(); });
      random = before;
      const std::vector<std::string> inParts = prepare();
      ASSERT_EQ(inParts.size(), inOnePart.size());
      const char* const names[] = {"base", "ghost copy", "drawn copy", "set A", "first ghost filter",
                                   "first drawn filter", "second ghost filter", "second drawn filter"};
      for (std::size_t k = 0; k < inParts.size(); ++k) EXPECT_TRUE(inParts[k] == inOnePart[k]) << names[k];
    }
  }
}

// The keys by which the updater leaves out a filter that would rewrite a
// copy as it is: each input a filter reads moves its key, what it does
// not read leaves the key, and a filter run again with its key's inputs
// leaves the copy byte for byte.
TEST_F(LowDefStates, AFilterKeyMovesWithWhatTheFilterReadsAndOnlyThen) {
  rebuild(softfeedtest::rowOfTriangles({1, 2, 3, 4, 5, 6}));
  qz::qzMaterialStateTable materials(nullptr, "materials");
  materials.initialize(7);
  materials.setMaterialIndex(5, 3);
  qz2SATState drawnNow(8);
  states.setDrawnNow(&drawnNow);
  constexpr std::uint32_t kSelection = 9;
  const auto keys = [&](std::uint32_t selection) {
    states.updateLowDefStates();
    std::vector<std::uint64_t> drawn, ghost;
    states.drawnFilterKey(&materials, selection, drawn);
    states.ghostFilterKey(ghost);
    return std::make_pair(drawn, ghost);
  };
  const auto baseline = keys(kSelection);
  ASSERT_EQ(baseline.first.size(), 6u);
  struct Case {
    const char* change;
    std::function<void()> apply, undo;
    std::uint32_t selection;
    bool drawnMoves, ghostMoves;
  };
  const Case cases[] = {
      {"hidden", [&] { table.setState({2}, 0x01); }, [&] { table.resetState({2}, 0x01); }, kSelection, true, false},
      {"ghosted", [&] { table.setState({3}, 0x04); }, [&] { table.resetState({3}, 0x04); }, kSelection, true, true},
      {"selected", [&] { table.setState({4}, 0x02); }, [&] { table.resetState({4}, 0x02); }, kSelection, true, false},
      {"own material kept", [&] { table.setState({5}, 0x20); }, [&] { table.resetState({5}, 0x20); }, kSelection, true,
       false},
      {"material index", [&] { materials.setMaterialIndex(1, 4); }, [&] { materials.setMaterialIndex(1, 0); },
       kSelection, true, false},
      {"drawn at full definition", [&] { drawnNow.setTrue(6); }, [&] { drawnNow.setFalse(6); }, kSelection, true,
       false},
      {"the same state again", [&] { table.setState({1, 2, 3}, 0); }, [] {}, kSelection, false, false},
      {"a selection material and nothing selected", [] {}, [] {}, kSelection + 1, false, false},
      {"an instance the model does not hold", [&] { table.setState({7}, 0x01); }, [&] { table.resetState({7}, 0x01); },
       kSelection, false, false},
  };
  for (const Case& k : cases) {
    k.apply();
    const auto changed = keys(k.selection);
    EXPECT_EQ(changed.first != baseline.first, k.drawnMoves) << k.change;
    EXPECT_EQ(changed.second != baseline.second, k.ghostMoves) << k.change;
    k.undo();
    EXPECT_TRUE(keys(kSelection) == baseline) << k.change << " undone";
  }

  table.setState({2}, 0x01);
  table.setState({3}, 0x04);
  table.setState({4}, 0x02);
  drawnNow.setTrue(6);
  states.updateLowDefStates();
  states.filterGhostCopy(*model.getBase(), *model.getGhost());
  states.filterDrawnCopy(*model.getBase(), *model.getDrawn(), &materials, kSelection);
  const std::string ghost = bytesOfWrapper(*model.getGhost());
  const std::string drawn = bytesOfWrapper(*model.getDrawn());
  states.filterGhostCopy(*model.getBase(), *model.getGhost());
  states.filterDrawnCopy(*model.getBase(), *model.getDrawn(), &materials, kSelection);
  EXPECT_TRUE(bytesOfWrapper(*model.getGhost()) == ghost);
  EXPECT_TRUE(bytesOfWrapper(*model.getDrawn()) == drawn);
}

// The ghost copy shares the base's corners while its filters keep nothing,
// and once one keeps a triangle it writes corners of its own, the bytes a
// copy of the base's own would hold; the base's stay as they are.
TEST_F(LowDefStates, TheGhostCopySharesTheBaseCornersUntilAFilterKeepsATriangle) {
  rebuild(softfeedtest::rowOfTriangles({1, 2, 3, 4}));
  const kv::GeometryBVHWrapper& base = *model.getBase();
  kv::GeometryBVHWrapper& ghost = *model.getGhost();
  const std::string baseCorners = bytesOfValues(base.getCornerTable()->values().data(),
                                                base.getCornerTable()->values().size());
  EXPECT_EQ(ghost.getCornerTable(), base.getCornerTable());
  const qz::qzPointer<qz::qzGeometry> same = softfeedtest::rowOfTriangles({1, 2, 3, 4});
  kv::client::LowDefModel copied;
  kv::client::LowDefInstanceStates copiedStates;
  qz2SATState a2{8}, b2{8}, c2{8}, d2{8};
  copied.rebuild(same.get(), {}, pairs, slots, copiedStates, &table, &a2, &b2, &d2, &c2);
  // The copy the constructor makes, of a base with no per-triangle tables
  // as the ghost copy's was.
  kv::GeometryBVHWrapper eager(*copied.getGhost());

  for (const std::uint8_t ghosted : {0x00, 0x04}) {
    table.setState({3}, ghosted);
    states.updateLowDefStates();
    copiedStates.updateLowDefStates();
    states.filterGhostCopy(base, ghost);
    copiedStates.filterGhostCopy(*copied.getBase(), eager);
    EXPECT_EQ(ghost.getCornerTable() == base.getCornerTable(), ghosted == 0) << int(ghosted);
    EXPECT_TRUE(bytesOfWrapper(ghost) == bytesOfWrapper(eager)) << int(ghosted);
    EXPECT_TRUE(bytesOfValues(base.getCornerTable()->values().data(), base.getCornerTable()->values().size()) ==
                baseCorners);
  }
}

/*
 * Saves small meshes through the driver into a byte string, then compares the bytes or loads them
 * back. The helpers save and load put a string behind a device, so a test can build a stream word
 * by word, cut it short or damage it. The streams share one layout: version and group count, for
 * each group its number and mesh count, for each mesh its number, vertex count, vertices, index
 * count and indices. Refusals are checked by their log line, damaged input by an output pointer
 * that stays as it was.
 */
#include <LiveGenCore/GeometryFormatDriver.h>

#include "LiveGenTestSupport.h"
#include "QzLogCapture.h"
#include "SynthBuildFiles.h"

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using of::GeometryFormatDriver;
using qztest::LogCapture;

// Copies the four bytes of each value in memory order with nothing between them, so words({2, 0})
// is 8 bytes long.
std::string words(std::initializer_list<std::uint32_t> values) {
  std::string bytes;
  for (std::uint32_t v : values) bytes.append(reinterpret_cast<const char*>(&v), 4);
  return bytes;
}

// Copies bit patterns, so a byte comparison tells -0.0f from 0.0f, which compare equal as floats.
std::string floats(std::initializer_list<float> values) {
  std::string bytes;
  for (float v : values) bytes.append(reinterpret_cast<const char*>(&v), 4);
  return bytes;
}

// Clears the string first, so one buffer can serve several saves without bytes left over from the
// last one.
bool save(const qz::qzCoreMeshDriver::tObjects& objects, std::string& bytes) {
  bytes.clear();
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  return GeometryFormatDriver().saveMeshes(objects, device, nullptr, {}, false);
}

// Takes the stream by value: the device works on a copy, and callers can pass a temporary such as
// good.substr(0, length).
bool load(std::string bytes, qz::qzPointer<qz::qzNode>& root) {
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  return GeometryFormatDriver().load(device, nullptr, root);
}

// The node has no owner yet; the caller hands it to a qzPointer or an object list. The driver
// reads the group number from its name.
qz::qzNode* named(const std::string& name) {
  auto* node = new qz::qzNode();
  node->SetName(name);
  return node;
}

// Three vertices of position and normal, 24 bytes each, with the indices 0, 1, 2. The number
// before the underscore in the name becomes the mesh number in the stream.
qz::qzTriMesh* triangle(const std::string& name) {
  auto* mesh = livegentest::synthMesh(0, 0);
  mesh->SetName(name);
  return mesh;
}

} // namespace

TEST(GeometryFormatDriver, GoldenBytesOfOneMesh) {
  qz::qzPointer<qz::qzNode> node = named("7");
  qz::qzTriMesh* mesh = triangle("5_part");
  node->attachChild(mesh);
  std::string bytes;
  ASSERT_TRUE(save({node.get()}, bytes));
  // Version 2, one group numbered 7, one mesh in it numbered 5, 3 vertices. Both numbers come from
  // the names.
  std::string expected = words({2, 1, 7, 1, 5, 3});
  for (int i = 0; i < 3; ++i)
    expected += floats({float(i), float(i * i), -0.0f, 0.6f, 0.0f, i % 2 ? 0.8f : -0.8f});
  // The index count and three indices bring the stream to 24 + 72 + 16 = 112 bytes.
  expected += words({3, 0, 1, 2});
  EXPECT_EQ(bytes, expected);

  qz::qzPointer<qz::qzNode> root;
  ASSERT_TRUE(load(bytes, root));
  EXPECT_EQ(root->GetName(), "");
  ASSERT_EQ(root->getNbChildren(), 1);
  auto* group = static_cast<qz::qzNode*>(root->getChild(0));
  EXPECT_EQ(group->GetName(), "7");
  auto* loaded = static_cast<qz::qzTriMesh*>(group->getChild(0));
  // The stream holds only the number 5, so "part" is lost and the loader adds the underscore.
  EXPECT_EQ(loaded->GetName(), "5_");
  const auto& vertices = *loaded->getVertexBuffer();
  EXPECT_EQ(vertices.GetVertexSizeByte(), 24);
  EXPECT_EQ(std::memcmp(vertices.getDataByte(), mesh->getVertexBuffer()->getDataByte(), 72), 0);
  EXPECT_EQ(loaded->getIndexBuffer()->GetIndexType(), qz::qzIndexBuffer::IBT_32);
}

// The whole name has to be an unsigned number, and a base prefix counts: "0x1F" gives 31 and "010"
// is octal 8. A trailing letter, a minus sign, an empty name or no parent puts the mesh into group
// 0.
TEST(GeometryFormatDriver, MeshesAreGroupedByTheNumberTheirParentSpells) {
  struct Case {
    const char* parent; // null: the mesh is saved without a parent
    std::uint32_t group;
  };
  const Case cases[] = {{"12", 12}, {"7", 7}, {"0x1F", 31}, {"12a", 0}, {"-1", 0}, {"", 0}, {nullptr, 0}, {"010", 8}};
  qz::qzCoreMeshDriver::tObjects objects;
  for (const Case& c : cases) {
    qz::qzTriMesh* mesh = triangle(std::to_string(c.group) + "_" + (c.parent ? c.parent : "none"));
    if (c.parent) {
      qz::qzNode* node = named(c.parent);
      node->attachChild(mesh);
      objects.emplace_back(node);
    } else {
      objects.emplace_back(mesh);
    }
  }
  std::string bytes;
  ASSERT_TRUE(save(objects, bytes));
  qz::qzPointer<qz::qzNode> root;
  ASSERT_TRUE(load(bytes, root));
  // Ascending groups; each group's meshes in the order gathered.
  const std::vector<std::pair<std::string, int>> groups = {{"0", 4}, {"7", 1}, {"8", 1}, {"12", 1}, {"31", 1}};
  // Eight meshes fall into five groups, because "12a", "-1", the empty name and the missing parent
  // share group 0.
  ASSERT_EQ(root->getNbChildren(), int(groups.size()));
  for (int g = 0; g < int(groups.size()); ++g) {
    auto* node = static_cast<qz::qzNode*>(root->getChild(g));
    EXPECT_EQ(node->GetName(), groups[std::size_t(g)].first);
    EXPECT_EQ(node->getNbChildren(), groups[std::size_t(g)].second);
  }
}

// Two-channel normals leave out z: its size follows from the unit length and its sign from the
// lowest bit of y. With x = 0.6 and y = 0, z is sqrt(1 - 0.36) = 0.8, which has to be worked out
// because the stream stores three channels.
TEST(GeometryFormatDriver, TwoChannelNormalsAreWrittenAsThree) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(2);
  auto* vertices = new qz::qzVertexBuffer(layout, 3);
  ASSERT_EQ(vertices->GetVertexSizeByte(), 20);
  for (int i = 0; i < 3; ++i) {
    vertices->PositionTuple(i)[0] = float(i);
    vertices->NormalTuple(i)[0] = 0.6f; // z = +0.8: bit 0 of y clear
    vertices->NormalTuple(i)[1] = 0.0f;
  }
  qz::qzPointer<qz::qzTriMesh> mesh = new qz::qzTriMesh(vertices, livegentest::indices({0, 1, 2}));
  std::string bytes;
  ASSERT_TRUE(save({mesh.get()}, bytes));
  qz::qzPointer<qz::qzNode> root;
  ASSERT_TRUE(load(bytes, root));
  auto* loaded = static_cast<qz::qzTriMesh*>(static_cast<qz::qzNode*>(root->getChild(0))->getChild(0));
  for (int i = 0; i < 3; ++i) {
    const float* normal = loaded->getVertexBuffer()->NormalTuple(i);
    EXPECT_FLOAT_EQ(loaded->getVertexBuffer()->PositionTuple(i)[0], float(i));
    EXPECT_FLOAT_EQ(normal[0], 0.6f);
    EXPECT_NEAR(normal[2], 0.8f, 1e-6f);
  }
}

TEST(GeometryFormatDriver, RefusedMeshesSayWhy) {
  qz::qzAttributes positions;
  positions.SetPositionChannels(3);
  qz::qzPointer<qz::qzTriMesh> bare =
      new qz::qzTriMesh(new qz::qzVertexBuffer(positions, 3), livegentest::indices({0, 1, 2}));
  qz::qzPointer<qz::qzNode> moved = named("4");
  moved->attachChild(triangle("1_a"));
  // The translation is set on the parent and not on the mesh, so this case shows that an inherited
  // transform is refused too.
  moved->editLocalTransform(true).SetTranslate({1, 0, 0});
  moved->UpdateGS(true);
  struct Case {
    qz::qzObject* object;
    const char* line;
  };
  for (const Case& c : {Case{bare.get(), "Got an unexpected VBuffer definition"},
                        Case{moved.get(), "Got an unexpected XForm on TriMesh"}}) {
    SCOPED_TRACE(c.line);
    LogCapture log;
    std::string bytes;
    EXPECT_FALSE(save({c.object}, bytes));
    EXPECT_TRUE(log.has(qz::CRITICAL, "", c.line));
  }
}

TEST(GeometryFormatDriver, EmptyMeshesAndEmptyInputsRoundTrip) {
  // The byte devices answer 0 to a transfer of 0 bytes: a mesh without
  // indices or vertices is still written and read.
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  qz::qzPointer<qz::qzNode> node = named("3");
  node->attachChild(new qz::qzTriMesh(new qz::qzVertexBuffer(layout, 3), new qz::qzIndexBuffer(0, qz::qzIndexBuffer::IBT_32)));
  node->attachChild(new qz::qzTriMesh(new qz::qzVertexBuffer(layout, 0), new qz::qzIndexBuffer(0, qz::qzIndexBuffer::IBT_32)));
  // Narrow indices are widened to the format's 32 bits.
  const qz::qzPointer<qz::qzTriMesh> wideSource = livegentest::synthMesh(0, 0);
  // The new mesh shares the source's vertex buffer. Its indices run 2, 1, 0 instead of 0, 1, 2, so
  // the check below also catches a changed order.
  node->attachChild(new qz::qzTriMesh(wideSource->getVertexBuffer().get(), livegentest::indices({2, 1, 0}, false)));
  std::string bytes;
  ASSERT_TRUE(save({node.get()}, bytes));
  qz::qzPointer<qz::qzNode> root;
  ASSERT_TRUE(load(bytes, root));
  auto* group = static_cast<qz::qzNode*>(root->getChild(0));
  ASSERT_EQ(group->getNbChildren(), 3);
  EXPECT_EQ(static_cast<qz::qzTriMesh*>(group->getChild(0))->getIndexBuffer()->GetIndexQuantity(), 0);
  EXPECT_EQ(static_cast<qz::qzTriMesh*>(group->getChild(1))->getVertexBuffer()->GetVertexQuantity(), 0);
  const auto& wide = *static_cast<qz::qzTriMesh*>(group->getChild(2))->getIndexBuffer();
  EXPECT_EQ(std::vector<std::int32_t>(wide.getData(), wide.getData() + 3), (std::vector<std::int32_t>{2, 1, 0}));

  // An empty list still gives a valid stream of 8 bytes, and loading it gives a root without
  // children, not a null pointer.
  ASSERT_TRUE(save({}, bytes));
  EXPECT_EQ(bytes, words({2, 0}));
  ASSERT_TRUE(load(bytes, root));
  EXPECT_EQ(root->getNbChildren(), 0);
}

TEST(GeometryFormatDriver, DamagedStreamsFailAndKeepTheOutPointer) {
  qz::qzPointer<qz::qzNode> node = named("9");
  node->attachChild(triangle("2_a"));
  std::string good;
  ASSERT_TRUE(save({node.get()}, good));
  qz::qzPointer<qz::qzNode> kept = named("kept");
  // A valid start up to the mesh number; whatever is appended next is read as the vertex count.
  const std::string mesh = words({2, 1, 9, 1, 2});
  // In the third case 0x05555555 vertices of 24 bytes make 2^31 - 8 bytes, just inside a signed
  // 32-bit size, while only 48 bytes follow. In the fourth, a whole vertex is followed by an index
  // count of 2^31 - 1. In the last, a single vertex allows index 0 only, yet the third index is 1.
  const std::string cases[] = {
      words({1, 0}),                                   // version 1
      mesh + words({0xFFFFFFFFu}),                     // V = 2^32 - 1 asks 96 GiB
      mesh + words({0x05555555u}) + std::string(48, 0), // a count far beyond the bytes
      mesh + words({1}) + std::string(24, 0) + words({0x7FFFFFFFu}),
      mesh + words({1}) + std::string(24, 0) + words({3, 0, 0, 1}), // index past the vertices
  };
  for (const std::string& bytes : cases) {
    qz::qzPointer<qz::qzNode> root = kept;
    EXPECT_FALSE(load(bytes, root));
    EXPECT_EQ(root.get(), kept.get());
  }
  // Cuts the 112-byte stream at each length from 0 to 111, so the end falls inside every count,
  // vertex and index once.
  for (std::size_t length = 0; length < good.size(); ++length) {
    qz::qzPointer<qz::qzNode> root = kept;
    EXPECT_FALSE(load(good.substr(0, length), root)) << length;
    EXPECT_EQ(root.get(), kept.get());
  }
}

TEST(GeometryFormatDriver, SavesOnlyAndOnlyToDevices) {
  GeometryFormatDriver driver;
  EXPECT_EQ(driver.getSaveExtensions(), std::set<std::string>{"ofgeom"});
  EXPECT_TRUE(driver.getLoadExtensions().empty());
  EXPECT_EQ(driver.canSave("ofgeom", {}), 2);
  qz::qzCatalog<qz::qzImage> images("images");
  qz::qzCoreMeshDriver::tObjects out;
  EXPECT_FALSE(driver.loadMeshes(out, std::string("/tmp/x.ofgeom"), nullptr, {}, images));
  // The list is empty, and an empty list saves well to a device, so this refusal comes from the
  // path argument alone.
  EXPECT_FALSE(driver.saveMeshes(out, std::string("/tmp/x.ofgeom"), nullptr, {}, false));
}

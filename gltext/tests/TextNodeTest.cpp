// The scene text node and the engine's text controller on a real OpenGL
// engine (llvmpipe): fonts from the DejaVu files and from fontconfig's
// default, the mesh the controller builds, the list it keeps, and the
// node's life in streams and clones.

#include <qzGLText/qzGLText.h>
#include <qzGLText/qzGLTextController.h>
#include <qzGLText/qzGLTextTextureAtlas.h>
#include <qzGLText/qzTextureAtlasData.h>

#include "GLTestContext.h"
#include "GLTextTestSupport.h"

#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzSystemUtils.h>

#include "QzTestScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

using qz::qzGLText;
using qz::qzPointer;
using qz::qzStringUtils;

constexpr float kSize = 20;

// A file that can't be opened gives an empty vector, because the stream iterator is at its end at
// once. The caller has to check for that.
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/// The drawn extent of a mesh: the corners of every quad its indices use.
struct MeshExtent {
  // The range starts inverted, so the first corner replaces all four bounds; with no quads it
  // stays inverted. The later initializers read left, which therefore has to be declared first.
  float left = std::numeric_limits<float>::max(), right = -left, top = -left, bottom = left;
  int quads = 0;
};

// Reads the mesh through its indices rather than its vertices, so stale vertices that no index
// uses don't count. Each text unit owns six indices, and the loop stops before an incomplete
// group.
MeshExtent Extent(const qzGLText& node) {
  MeshExtent extent;
  const qz::qzVertexBuffer& vertices = *node.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *node.getIndexBuffer();
  for (int i = 0; i + 5 < indices.GetIndexQuantity(); i += 6) {
    // A drawn quad begins 0, 1 plus its base, so its first two indices differ. A unit without a
    // glyph has six zeros, which makes them equal.
    if (indices[i] == indices[i + 1])
      continue; // a unit that draws nothing
    ++extent.quads;
    for (int k = 0; k < 6; ++k) {
      const Wm4::Vector3<float> p = vertices.Position3(indices[i + k]);
      extent.left = std::min(extent.left, p.X());
      extent.right = std::max(extent.right, p.X());
      extent.top = std::max(extent.top, p.Y());
      extent.bottom = std::min(extent.bottom, p.Y());
    }
  }
  return extent;
}

// Each test gets its own engine, scene and controller. A test attaches its nodes to the scene and
// calls frame(), in which the controller lists the text nodes and fills their meshes; the buffers
// are then read back on the CPU side.
class qzGLTextNode : public ::testing::Test {
protected:
  void SetUp() override {
    QZ_REQUIRE_GL();
    mEngine = std::make_unique<qz::qzOpenGLEngine>();
    qz::qzGLRenderer::GetShaderManager()->parseXML("./resources/xml/qzDMShaders.xml");
    mEngine->initializeEngine();
    mScene = new qz::qzScene();
    mEngine->setScene(mScene.get());
    mEngine->installController(&mController);
  }
  // The engine is still null here if SetUp left early for want of OpenGL, hence the test before
  // setScene. The scene is given up and the controller called with null while the engine still
  // exists.
  void TearDown() override {
    mScene = nullptr;
    if (mEngine)
      mEngine->setScene(nullptr);
    mController.updateController(nullptr);
    mEngine.reset();
  }

  /// A node on the DejaVu Sans file at the test size.
  qzPointer<qzGLText> makeNode(const std::string& text = "") {
    qzPointer<qzGLText> node = new qzGLText();
    node->setFontsFolderUtf8(qztest::kDejaVuFolder);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't be used
    // in a function that returns one.
    EXPECT_TRUE(node->setFontUtf8("DejaVuSans.ttf", kSize));
    if (!text.empty())
      node->setText(text, qzStringUtils::UTF8, true);
    return node;
  }
  /// One frame, ending as a drawn frame does: with the scene's dirty flags
  /// cleaned, so that only new dirtying refreshes the controller's list.
  void frame() {
    mEngine->updateEngine();
    mScene->Clean_Flags();
  }

  std::unique_ptr<qz::qzOpenGLEngine> mEngine;
  // The engine is given this member's address. Members are destroyed in reverse order, so the
  // controller would go before the engine if TearDown did not reset the engine first.
  qz::qzGLTextController mController;
  qzPointer<qz::qzScene> mScene;
};

TEST_F(qzGLTextNode, FontSettersFallBackAndFailWithoutAFace) {
  const std::vector<unsigned char> bytes = ReadFile(qztest::DejaVuFile("DejaVuSans.ttf"));
  ASSERT_FALSE(bytes.empty());
  struct Case {
    const char* name;
    // A plain function pointer is enough, as none of the lambdas captures anything; the font bytes
    // come in as an argument.
    bool (*set)(qzGLText&, const std::vector<unsigned char>&);
    // Also the expected hasFont(), and whether a text set afterwards measures more than zero.
    bool result;
    const char* fontName; // stored by a setter that opened the named font
  };
  // Two kinds of failure are told apart. A missing file or null memory falls back to the default
  // font: the setter returns true and the name is empty. Bytes that are given but unusable, such
  // as the first 64 of the file or a length of -1, return false, leave no font and still keep the
  // name passed in.
  const Case cases[] = {
      {"file", [](qzGLText& n, const auto&) { return n.setFontUtf8("DejaVuSans-Bold.ttf", kSize); }, true,
       "DejaVuSans-Bold.ttf"},
      {"missing file gives the default", [](qzGLText& n, const auto&) { return n.setFontUtf8("none.ttf", kSize); },
       true, ""},
      {"memory", [](qzGLText& n, const auto& b) { return n.setFontUtf8("mem", b.data(), long(b.size()), kSize, true); },
       true, "mem"},
      {"null memory gives the default",
       [](qzGLText& n, const auto&) { return n.setFontUtf8("mem", nullptr, 0, kSize, false); }, true, ""},
      {"no face in the bytes", [](qzGLText& n, const auto& b) { return n.setFontUtf8("cut", b.data(), 64, kSize, false); },
       false, "cut"},
      {"negative length", [](qzGLText& n, const auto& b) { return n.setFontUtf8("neg", b.data(), -1, kSize, false); },
       false, "neg"},
      {"default", [](qzGLText& n, const auto&) { return n.setDefaultSystemFont(kSize); }, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qzPointer<qzGLText> node = new qzGLText();
    node->setFontsFolderUtf8(qztest::kDejaVuFolder);
    // Each setter replaces a font that is already there (and its bytes).
    ASSERT_TRUE(node->setDefaultSystemFont(kSize));
    EXPECT_EQ(c.set(*node, bytes), c.result);
    EXPECT_EQ(node->hasFont(), c.result);
    EXPECT_EQ(node->getFontNameUtf8(), c.fontName);
    EXPECT_EQ(node->getFontSize(), kSize);
    node->setText("Hi", qzStringUtils::UTF8, true);
    const Wm4::Vector2<float> size = node->size();
    // A node left without a font accepts the text but measures 0 by 0.
    EXPECT_EQ(size.X() > 0, c.result);
    EXPECT_EQ(size.Y() > 0, c.result);
  }
}

TEST_F(qzGLTextNode, TheDefaultFontsFolderIsThePrograms) {
  const std::string folder = qz::qzSystemUtils::GetProgramFolder() + "resources/fonts/";
  // The process id keeps test runs that share this folder from overwriting or removing each
  // other's file.
  const std::string name = "TextNodeTest-" + std::to_string(::getpid()) + ".ttf";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(qztest::DejaVuFile("DejaVuSans.ttf"), folder + name,
                             std::filesystem::copy_options::overwrite_existing);
  // No fonts folder is set on this node, so the name has to be resolved against the program's own
  // folder.
  qzPointer<qzGLText> node = new qzGLText();
  EXPECT_TRUE(node->setFontUtf8(name, kSize));
  EXPECT_EQ(node->getFontNameUtf8(), name); // the file, not the fallback
  std::filesystem::remove(folder + name);
}

// Fixes the mesh format: each text unit has four vertices and six indices at its own place,
// whether it draws or not.
TEST_F(qzGLTextNode, TheControllerBuildsOneQuadPerDrawnGlyph) {
  qzPointer<qzGLText> node = makeNode("A\rB");
  node->setColor(Wm4::ColorRGB(1, 0.5f, 0));
  mScene->attachChild(node.get());
  frame();
  ASSERT_NE(node->getAtlasGLID(), 0u);
  const qz::qzVertexBuffer& vertices = *node->getVertexBuffer();
  const qz::qzIndexBuffer& indices = *node->getIndexBuffer();
  // Three units, the return included, give 3 * 4 = 12 vertices and 3 * 6 = 18 indices.
  ASSERT_EQ(vertices.GetVertexQuantity(), 12);
  ASSERT_EQ(indices.GetIndexQuantity(), 18);
  EXPECT_TRUE(vertices.isGPUResident());
  EXPECT_TRUE(indices.isGPUResident());
  // The carriage return draws nothing; B starts at x of A (over it).
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(indices[6 + k], 0);
  // Two triangles over the corners of one quad. B is unit 2, so its indices are the same six plus
  // 2 * 4 = 8.
  const int expected[6] = {0, 1, 2, 0, 2, 3};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(indices[k], expected[k]);
    EXPECT_EQ(indices[12 + k], 8 + expected[k]);
  }
  // Unit 1 is the return; its vertices are left unchecked, since no index refers to them.
  for (int quad : {0, 2}) {
    const int v = 4 * quad;
    // (x0, top), (x0, bottom), (x1, bottom), (x1, top) with s0 t0, s0 t1, s1 t1, s1 t0.
    EXPECT_EQ(vertices.Position3(v).X(), vertices.Position3(v + 1).X());
    EXPECT_EQ(vertices.Position3(v + 2).X(), vertices.Position3(v + 3).X());
    EXPECT_GT(vertices.Position3(v).Y(), vertices.Position3(v + 1).Y());
    EXPECT_EQ(vertices.TCoord2(0, v).X(), vertices.TCoord2(0, v + 1).X());
    EXPECT_EQ(vertices.TCoord2(0, v).Y(), vertices.TCoord2(0, v + 3).Y());
    EXPECT_LT(vertices.TCoord2(0, v).X(), vertices.TCoord2(0, v + 2).X());
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(vertices.Position3(v + k).Z(), 0);
      EXPECT_EQ(vertices.Color3(0, v + k), Wm4::ColorRGB(1, 0.5f, 0));
    }
  }
  // Vertex 8 is the left edge of B and vertex 3 the right edge of A: the two overlap only if the
  // return took the pen back.
  EXPECT_LT(vertices.Position3(8).X(), vertices.Position3(3).X());

  // A shorter text reuses the slots: nothing of the old B is left drawn.
  node->setText("\nA", qzStringUtils::UTF8, false);
  frame();
  EXPECT_EQ(Extent(*node).quads, 1);
  EXPECT_TRUE(node->getVertexBuffer()->isGPUResident());
}

TEST_F(qzGLTextNode, SizeMatchesTheNextMeshAndAlignmentShiftsIt) {
  qzPointer<qzGLText> node = makeNode();
  mScene->attachChild(node.get());
  EXPECT_EQ(node->size(), Wm4::Vector2<float>(0, 0)); // before any layout
  node->setText("Ag\nxy", qzStringUtils::UTF8, true);
  // Measured before any frame has run, so size() can't depend on the controller having built the
  // mesh.
  const Wm4::Vector2<float> measured = node->size();
  frame();
  const MeshExtent laid = Extent(*node);
  // Five units, of which the feed draws nothing.
  EXPECT_EQ(laid.quads, 4);
  // The width runs from x = 0 to the right edge and not from the left edge of the ink, so it is
  // compared with right alone. The height is the full span from top to bottom.
  EXPECT_FLOAT_EQ(measured.X(), laid.right);
  EXPECT_FLOAT_EQ(measured.Y(), laid.top - laid.bottom);
  EXPECT_EQ(node->size(), measured);

  struct Case {
    unsigned alignments;
    float dx, dy;
  };
  const float w = measured.X();
  // The high hex digit shifts in x: 2 by half the width, 3 by all of it. The low digit shifts in
  // y: 1 brings the top to 0, 2 the middle, 3 the bottom. So 0x23 gives -w / 2 and -bottom, while
  // 0x14 moves nothing.
  for (const Case& c : {Case{0, 0, 0}, Case{0x20, -w / 2, 0}, Case{0x30, -w, 0}, Case{0x01, 0, -laid.top},
                        Case{0x02, 0, -(laid.top + laid.bottom) / 2}, Case{0x23, -w / 2, -laid.bottom},
                        Case{0x14, 0, 0}}) {
    SCOPED_TRACE(c.alignments);
    node->setAligments(c.alignments);
    // The same text is set again after the alignment, so that the next frame lays the mesh out
    // anew and the shift is always measured against the unaligned one.
    node->setText("Ag\nxy", qzStringUtils::UTF8, false);
    frame();
    const MeshExtent shifted = Extent(*node);
    EXPECT_FLOAT_EQ(shifted.left, laid.left + c.dx);
    EXPECT_FLOAT_EQ(shifted.top, laid.top + c.dy);
    EXPECT_FLOAT_EQ(shifted.bottom, laid.bottom + c.dy);
  }
}

TEST_F(qzGLTextNode, IgnoredSubtreesAreLeftOutAndTheListFollowsTheScene) {
  qzPointer<qzGLText> shown = makeNode("shown");
  qzPointer<qzGLText> ignored = makeNode("ignored");
  qzPointer<qzGLText> below = makeNode("below");
  qzPointer<qz::qzNode> hidden = new qz::qzNode();
  // This text is not ignored itself, only its parent is; it has to be left out all the same.
  hidden->attachChild(below.get());
  mScene->attachChild(shown.get());
  mScene->attachChild(ignored.get());
  mScene->attachChild(hidden.get());
  ignored->forceIgnore(true, true, true);
  hidden->forceIgnore(true, true, true);
  frame();
  ASSERT_EQ(mController.getTextNodes().size(), 1u);
  EXPECT_EQ(mController.getTextNodes()[0].get(), shown.get());
  EXPECT_TRUE(shown->getVertexBuffer()->isGPUResident());
  // Both nodes have buffers from setText, but these were neither uploaded nor given a quad to
  // draw.
  for (const qzPointer<qzGLText>& node : {ignored, below}) {
    EXPECT_FALSE(node->getVertexBuffer()->isGPUResident());
    EXPECT_EQ(Extent(*node).quads, 0);
  }

  // Without a downward dirtying the list stays as it was.
  ignored->forceIgnore(false, false, false);
  frame();
  EXPECT_EQ(mController.getTextNodes().size(), 1u);

  // Taken out and released between frames: the controller's reference
  // keeps it until the removal's dirtying refreshes the list.
  mScene->removeChild(shown.get());
  // With the scene's and the test's references gone, only the controller's list still holds the
  // node.
  shown = nullptr;
  // This refresh brings in two nodes at once: the one below this parent, and the one whose own
  // ignore flag was cleared earlier without the list noticing. The removed node drops out, and the
  // order follows the order of attachment.
  hidden->forceIgnore(false, true, true);
  frame();
  ASSERT_EQ(mController.getTextNodes().size(), 2u);
  EXPECT_EQ(mController.getTextNodes()[0].get(), ignored.get());
  EXPECT_EQ(mController.getTextNodes()[1].get(), below.get());
  EXPECT_EQ(Extent(*below).quads, 5);
}

TEST_F(qzGLTextNode, ATextBelowAMillionLevelsIsListed) {
  qzPointer<qzGLText> deep = makeNode("deep");
  // The text hangs from the last node of the chain. A search that called itself once per level
  // would risk running out of stack here.
  qztest::appendChain(mScene, qztest::kDeepChainLevels)->attachChild(deep);
  frame();
  ASSERT_EQ(mController.getTextNodes().size(), 1u);
  EXPECT_EQ(mController.getTextNodes()[0].get(), deep.get());
}

TEST_F(qzGLTextNode, ANodeWithoutAFontWaitsForOne) {
  qzPointer<qzGLText> node = new qzGLText();
  // Setting a text without a font is allowed; the frame below must then get by with no glyphs, no
  // upload and no texture.
  node->setText("late", qzStringUtils::UTF8, true);
  mScene->attachChild(node.get());
  frame();
  EXPECT_EQ(node->size(), Wm4::Vector2<float>(0, 0));
  EXPECT_FALSE(node->getVertexBuffer()->isGPUResident());
  EXPECT_EQ(node->getAtlasGLID(), 0u);
  // The glyphs queued before the font are loaded once it comes.
  node->setFontsFolderUtf8(qztest::kDejaVuFolder);
  ASSERT_TRUE(node->setFontUtf8("DejaVuSans.ttf", kSize));
  frame();
  EXPECT_NE(node->getAtlasGLID(), 0u);
  // The text was not set again after the font arrived, so its four letters must come from the text
  // stored before.
  EXPECT_EQ(Extent(*node).quads, 4);
  EXPECT_GT(node->size().X(), 0);
}

TEST_F(qzGLTextNode, NodesOnOneAtlasShareItsGlyphs) {
  // Declared in the test body, so it is destroyed before the fixture's controller and scene, which
  // may still hold nodes that use it.
  qz::qzGLTextTextureAtlas atlas(256, 256, 1);
  qzPointer<qzGLText> first = new qzGLText(&atlas);
  qzPointer<qzGLText> second = new qzGLText(&atlas);
  for (const auto& node : {first, second}) {
    node->setFontsFolderUtf8(qztest::kDejaVuFolder);
    ASSERT_TRUE(node->setFontUtf8("DejaVuSans.ttf", kSize));
    mScene->attachChild(node.get());
  }
  first->setText("shared", qzStringUtils::UTF8, true);
  frame();
  // The area taken by the letters of "shared", as the base for the comparison below.
  const std::size_t used = atlas.atlas()->mUsed;
  EXPECT_NE(first->getAtlasGLID(), 0u);
  // The second node has no text of its own, yet reports the texture the first one's glyphs were
  // uploaded to.
  EXPECT_EQ(second->getAtlasGLID(), first->getAtlasGLID());
  // Glyphs can be requested without setting a text. W does not occur in "shared", so the used area
  // has to grow.
  second->addGlyphSToCache("WWW", qzStringUtils::UTF8);
  frame();
  EXPECT_GT(atlas.atlas()->mUsed, used);
  // Three holders have to let go: these pointers, the scene's child list and the controller's
  // list, which is refreshed only by the frame.
  first = second = nullptr;
  mScene->removeAllChildren();
  frame(); // the controller lets the nodes go before the atlas does
}

TEST_F(qzGLTextNode, ClonesGetTheirOwnBuffersAndNoText) {
  qzPointer<qzGLText> node = makeNode("original");
  node->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(1, 2, 3));
  // A null target asks Clone to create the object; the end of the test passes an existing mesh
  // instead, which is refused for its type.
  qz::qzRttiInterface* target = nullptr;
  ASSERT_TRUE(node->Clone(target));
  qzPointer<qzGLText> clone = static_cast<qzGLText*>(target);
  ASSERT_TRUE(clone->IsDerived(qzGLText::TYPE));
  EXPECT_TRUE(clone->getText().empty());
  // Equal although the clone has no text, so the text takes no part in the comparison.
  EXPECT_TRUE(clone->Equals(node.get()));
  EXPECT_EQ(clone->getLocalTransform().GetTranslate(), Wm4::Vector3<float>(1, 2, 3));
  EXPECT_NE(clone->getVertexBuffer().get(), node->getVertexBuffer().get());
  EXPECT_NE(clone->getIndexBuffer().get(), node->getIndexBuffer().get());
  EXPECT_EQ(clone->getCullingMode(), qz::qzSpatial::CULL_ALWAYS);
  // The clone's own text leaves the original's mesh as it was.
  ASSERT_TRUE(clone->setDefaultSystemFont(kSize));
  clone->setText("x", qzStringUtils::UTF8, true);
  // Eight letters with four vertices each. If the two nodes shared a buffer, the clone's
  // one-letter text could have changed this count.
  EXPECT_EQ(node->getVertexBuffer()->GetVertexQuantity(), 32);

  qzPointer<qz::qzTriMesh> mesh = new qz::qzTriMesh(nullptr, nullptr);
  qz::qzRttiInterface* other = mesh.get();
  EXPECT_FALSE(node->Clone(other));
  EXPECT_FALSE(node->Equals(mesh.get()));
}

TEST_F(qzGLTextNode, TheFactoryReadsANodeBackFromAStream) {
  // The stream can create the node on loading only while its factory is registered, so this comes
  // before Load and is undone after it.
  qzGLText::RegisterFactory();
  qzPointer<qzGLText> node = makeNode("saved");
  // Keeps the saved data beyond the first stream, so that loading starts from bytes alone with no
  // object left over from saving.
  std::string bytes;
  {
    qz::qzBaseStream stream;
    stream.InsertTopLevel(node.get());
    char* buffer = nullptr;
    std::uint64_t size = 0;
    ASSERT_TRUE(stream.Save(buffer, size));
    bytes.assign(buffer, size);
    // Save hands over an array that the caller has to release, which is done once the bytes are
    // copied.
    delete[] buffer;
  }
  // Declared outside the block so that its reference keeps the node alive when the stream is
  // destroyed.
  qzPointer<qzGLText> loaded;
  {
    qz::qzBaseStream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), bytes.size()));
    ASSERT_EQ(stream.GetObjectCount(), 1);
    ASSERT_TRUE(stream.GetObjectAt(0)->IsDerived(qzGLText::TYPE));
    loaded = static_cast<qzGLText*>(stream.GetObjectAt(0));
  }
  qzGLText::UnRegisterFactory();
  EXPECT_STREQ(loaded->GetType().GetName(), "qzCore.qzGLText");
  // Neither text nor font comes back from the stream; both have to be set again before the node
  // can draw.
  EXPECT_TRUE(loaded->getText().empty());
  EXPECT_FALSE(loaded->hasFont());
  // The buffers read back carry the saved mesh's layout: a new text fits.
  loaded->setFontsFolderUtf8(qztest::kDejaVuFolder);
  ASSERT_TRUE(loaded->setFontUtf8("DejaVuSans.ttf", kSize));
  // Four letters go where five were saved, and exactly four quads must be drawn, with nothing left
  // of the fifth.
  loaded->setText("back", qzStringUtils::UTF8, true);
  mScene->attachChild(loaded.get());
  frame();
  EXPECT_EQ(Extent(*loaded).quads, 4);
}

} // namespace

// Scenes written by the export and read back by the import, with the
// out-of-core store off and on; and every truncation of a written file.

#include "ImportTestSupport.h"

#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace fbximport;

namespace {

// Keys for getMetadata. metadataOf checks the class of what it finds under a key, so a number
// paired with the wrong class gives null and not a bad cast.
constexpr std::int32_t kWorldUnitsMetadata = 2;
constexpr std::int32_t kSemanticMetadata = 3;
constexpr std::int32_t kInstanceMetadata = 4;

// Gives null for a null spatial, for a key with no metadata and for metadata of another class, so
// the result of find can be passed straight in. The pointer is borrowed: the scene has to outlive
// it.
template <class T> T* metadataOf(qz::qzSpatial* spatial, std::int32_t type) {
  qz::qzMetadataInterface* metadata = spatial ? spatial->getMetadata(type).get() : nullptr;
  return metadata && metadata->IsDerived(T::TYPE) ? static_cast<T*>(metadata) : nullptr;
}

/// A part with a transformation, a textured material and component
/// metadata, and two instances of one definition.
qz::qzPointer<qz::qzNode> sampleScene(bool withTexture) {
  qz::qzPointer<qz::qzGeometry> mesh = triangle("Tri", {.normals = true, .textureCoordinates = true});
  qz::qzPointer<qz::qzMaterialState> material = new qz::qzMaterialState();
  material->SetName("paint");
  material->setDiffuse(Wm4::ColorRGB(0.25f, 0.5f, 0.75f));
  material->setAlpha(0.5f);
  mesh->setMaterialState(material.get(), true);
  if (withTexture) {
    auto textures = makeTextures({makeImage("wood").get()});
    textures->editTexture(0)->SetChannel(1);
    mesh->setTextureState(textures.get(), true);
  }
  qz::qzPointer<qz::qzNode> part = makeNode("Part", {mesh.get()});
  // Three different components make a swapped axis show up in the test. No rotation is set, and
  // the test expects the identity back.
  auto& local = part->editLocalTransform(true);
  local.SetTranslate(Wm4::Vector3<float>(1, 2, 3));
  local.SetUniformScale(2.0f);
  qz::qzPointer<qz::qzSemanticMetaData> semantic = new qz::qzSemanticMetaData();
  // One string and one integer, so the test sees that the kind of a value survives as well as its
  // text.
  semantic->edit()["name"] = qz::qzVariant("bolt");
  semantic->edit()["count"] = qz::qzVariant(std::int64_t(3));
  part->setMetadata(semantic.get());

  // Both instances refer to this one object, which is the link the test looks for after the load.
  // Only A gets a property of its own.
  qz::qzPointer<qz::qzInstanceDefId> definition = new qz::qzInstanceDefId();
  // The pointer that triangle returns ends with this statement; from then on the node's reference
  // keeps the geometry alive.
  qz::qzPointer<qz::qzNode> a = makeNode("A", {triangle("TriA").get()});
  qz::qzPointer<qz::qzNode> b = makeNode("B", {triangle("TriB").get()});
  qz::qzPointer<qz::qzInstanceMetaData> instanceA = new qz::qzInstanceMetaData(definition.get());
  instanceA->editInstanceMd()["mass"] = qz::qzVariant(2.5);
  a->setMetadata(instanceA.get());
  b->setMetadata(new qz::qzInstanceMetaData(definition.get()));

  qz::qzPointer<qz::qzNode> root = makeNode("Root", {part.get(), a.get(), b.get()});
  root->setMetadata(new qz::qzWorldUnitsMetaData(0.001));
  return root;
}

} // namespace

TEST(FbxImportRoundTrip, KeepsNamesTransformsMaterialsTexturesAndMetadata) {
  // Folder, driver and scene are made anew in each pass, so the second mode cannot pass on files
  // or state of the first.
  for (const bool outOfCore : {false, true}) {
    SCOPED_TRACE(outOfCore ? "out of core" : "in memory");
    qztest::ScopedTempDir dir;
    qz::qzFBXMeshDriver driver;
    driver.setUseOutOfCore(outOfCore);
    // The export writes its texture files into the media folder, which must
    // exist; the import extracts the embedded ones there.
    std::filesystem::create_directories(dir.file("media"));
    driver.setUtf8MediaFolder(dir.file("media"));
    const auto scene = sampleScene(true);
    ASSERT_TRUE(save(driver, scene.get(), dir.file("scene.fbx")));
    const Loaded loaded = load(driver, dir.file("scene.fbx"));
    // The text falls back to "" because back() on an empty vector is undefined.
    ASSERT_TRUE(loaded.ok) << (loaded.messages.empty() ? "" : loaded.messages.back().mMessage);
    // A conversion can succeed and still record a message, for instance for a node it leaves out,
    // so ok alone would not show that the whole scene came through.
    EXPECT_TRUE(loaded.messages.empty());
    EXPECT_TRUE(filesIn(dir.file("media")).empty()) << "extracted media go after the load";

    auto* units = metadataOf<qz::qzWorldUnitsMetaData>(loaded.root.get(), kWorldUnitsMetadata);
    ASSERT_NE(units, nullptr);
    EXPECT_NEAR(units->getValue(), 0.001, 1e-12);

    qz::qzSpatial* part = find(loaded.root.get(), "Part");
    ASSERT_NE(part, nullptr);
    const auto& local = part->getLocalTransform();
    // Component i was written as i + 1, giving 1, 2 and 3.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(local.GetTranslate()[i], float(i + 1), 1e-5f) << i;
    EXPECT_NEAR(local.GetUniformScale(), 2.0f, 1e-5f);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(local.GetRotate()(r, c), r == c ? 1.0f : 0.0f, 1e-5f);

    const auto parts = geometries(part);
    ASSERT_EQ(parts.size(), 1u);
    const qz::qzGeometry& tri = *parts[0];
    EXPECT_EQ(tri.GetName(), "Tri");
    EXPECT_EQ(tri.getVertexBuffer()->GetVertexQuantity(), 3);
    EXPECT_EQ(tri.getMaterialState()->GetName(), "paint");
    // Quarters and halves are exact in binary, so passing through float or double changes nothing
    // and plain equality holds.
    EXPECT_EQ(tri.getMaterialState()->getDiffuse(), Wm4::ColorRGB(0.25f, 0.5f, 0.75f));
    EXPECT_FLOAT_EQ(tri.getMaterialState()->getAlpha(), 0.5f);
    const qz::qzTextureState* textures = tri.getTextureState();
    ASSERT_NE(textures, nullptr);
    ASSERT_EQ(textures->getNbTexture(), 1);
    const qz::qzTexture& texture = *textures->getTexture(0);
    EXPECT_EQ(texture.GetChannel(), 1);
    ASSERT_NE(texture.GetImage(), nullptr);
    EXPECT_EQ(texture.GetImage()->GetBound(0), 2);

    auto* semantic = metadataOf<qz::qzSemanticMetaData>(part, kSemanticMetadata);
    ASSERT_NE(semantic, nullptr);
    EXPECT_EQ(semantic->get().find("name")->second.getString(), "bolt");
    EXPECT_EQ(semantic->get().find("count")->second.toInteger(), 3);
    auto* a = metadataOf<qz::qzInstanceMetaData>(find(loaded.root.get(), "A"), kInstanceMetadata);
    auto* b = metadataOf<qz::qzInstanceMetaData>(find(loaded.root.get(), "B"), kInstanceMetadata);
    // find may give null and metadataOf passes that on, so this one check covers a lost node as
    // well as lost metadata.
    ASSERT_TRUE(a && b);
    // Compares addresses: the two nodes must share one definition object, and two equal copies
    // would fail.
    EXPECT_EQ(a->getInstanceDefId().get(), b->getInstanceDefId().get());
    EXPECT_DOUBLE_EQ(a->getInstanceMd().find("mass")->second.toReal(), 2.5);
  }
}

// The file is written once and kept in memory; each pass writes a longer prefix of it and loads
// that. Two outcomes are accepted: a load with a root, or a failure with one error of a known
// form. One driver serves all passes, so errors piling up from earlier failures would break the
// count.
TEST(FbxImportRoundTrip, EveryTruncationOfAWrittenFileFailsCleanlyOrLoads) {
  qztest::ScopedTempDir dir;
  qz::qzFBXMeshDriver driver;
  // A small file, so that every length is tried: one part with metadata.
  const auto part = makeNode("Part", {triangle("Tri").get()});
  qz::qzPointer<qz::qzSemanticMetaData> semantic = new qz::qzSemanticMetaData();
  semantic->edit()["name"] = qz::qzVariant("bolt");
  part->setMetadata(semantic.get());
  const auto scene = makeNode("Root", {part.get()});
  ASSERT_TRUE(save(driver, scene.get(), dir.file("whole.fbx")));
  std::ifstream in(dir.file("whole.fbx"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty or tiny file would let the loop below end early and prove next to nothing.
  ASSERT_GT(bytes.size(), 100u);
  RecordProperty("bytes", int(bytes.size()));
  const std::string path = dir.file("cut.fbx");
  // Each load reads in a worker process of assimp's reader program, which
  // costs several times more under the sanitizers: there, every length in
  // the header and the first record, then every seventh.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr std::size_t kEveryLengthUpTo = 64, kStep = 7;
#else
  // With 0 the comparison in the loop is never true for an unsigned length, and the step of 1
  // tries every length.
  constexpr std::size_t kEveryLengthUpTo = 0, kStep = 1;
#endif
  // With 64 and 7 the lengths run 0, 1, 2 up to 64, then 71, 78 and so on. The full size is not
  // among them, since that would be no cut.
  for (std::size_t length = 0; length < bytes.size(); length += length < kEveryLengthUpTo ? 1 : kStep) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the load opens it. Length 0 leaves an empty file.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(length));
    const Loaded loaded = load(driver, path);
    if (loaded.ok) {
      ASSERT_NE(loaded.root, nullptr) << length;
      continue;
    }
    // Has to stop the test on failure, because the next line takes the last message of the list.
    ASSERT_EQ(loaded.count(-1), 1) << length;
    const std::string& text = loaded.messages.back().mMessage;
    // rfind from position 0 matches only at the start of the text. The accepted forms are an empty
    // text, an error of the read and the fixed text of a failed conversion.
    EXPECT_TRUE(text.empty() || text.rfind("Fbx import error (", 0) == 0 || text == "Fail to parse Fbx scene")
        << length << ": " << text;
  }
}

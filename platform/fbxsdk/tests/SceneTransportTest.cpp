// The byte form in which the reader program hands assimp's scene back: a
// scene of every part the builder uses comes back the same, and every
// truncation of it, and a count that claims more than the bytes hold, fail
// cleanly with a message.

#include "AssimpSceneTransport.h"

#include <qzIsolatedRead/ReplyBytes.h>

#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/metadata.h>
#include <assimp/scene.h>
#include <assimp/texture.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

using fbxsdk_impl::AssimpSceneTransport;

// Builds the scene with new and new[] throughout, because aiScene's destructor and those of its
// parts free these pointers.
std::unique_ptr<aiScene> sampleScene() {
  auto scene = std::make_unique<aiScene>();
  auto* mesh = new aiMesh();
  mesh->mName = "quad";
  mesh->mMaterialIndex = 0;
  mesh->mNumVertices = 4;
  mesh->mVertices = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  mesh->mNormals = new aiVector3D[4]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  // Fills channel 1 and leaves channel 0 empty, so the test can tell whether a channel keeps its
  // index or is moved up to the first free place.
  mesh->mTextureCoords[1] = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  mesh->mNumUVComponents[1] = 2;
  mesh->SetTextureCoordsName(1, aiString("map1"));
  mesh->mNumFaces = 2;
  mesh->mFaces = new aiFace[2];
  for (unsigned f = 0; f < 2; ++f) {
    // A triangle and a quad, so that faces of different sizes follow each other in the bytes.
    mesh->mFaces[f].mNumIndices = f == 0 ? 3 : 4;
    mesh->mFaces[f].mIndices = new unsigned[mesh->mFaces[f].mNumIndices];
    for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) mesh->mFaces[f].mIndices[k] = k;
  }
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh*[1]{mesh};
  auto* material = new aiMaterial();
  const aiString name("steel");
  material->AddProperty(&name, AI_MATKEY_NAME);
  const aiColor3D diffuse(0.25f, 0.5f, 0.75f);
  material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
  // The name "*0" is how a material refers to the scene's embedded texture number 0.
  const aiString texture("*0");
  material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1]{material};
  auto* image = new aiTexture();
  image->mWidth = 5;
  // A height of 0 marks a compressed image, whose width is then its size in bytes. The five bytes
  // fit into two texels of four bytes each.
  image->mHeight = 0;
  std::strcpy(image->achFormatHint, "png");
  image->pcData = new aiTexel[2];
  std::memcpy(image->pcData, "\x89PNG!", 5);
  image->mFilename = "wood.png";
  scene->mNumTextures = 1;
  scene->mTextures = new aiTexture*[1]{image};
  scene->mMetaData = aiMetadata::Alloc(2);
  scene->mMetaData->Set(0, "UpAxis", std::int32_t(2));
  scene->mMetaData->Set(1, "UnitScaleFactor", 2.54);
  scene->mRootNode = new aiNode("root");
  auto* child = new aiNode("part");
  // a4 is the x translation; a single changed element is enough to show that the matrix is not
  // replaced by the identity.
  child->mTransformation.a4 = 7;
  child->mNumMeshes = 1;
  child->mMeshes = new unsigned[1]{0};
  auto* grandchild = new aiNode("leaf");
  // addChildren also sets the child's mParent, which the test checks after the read.
  child->addChildren(1, &grandchild);
  scene->mRootNode->addChildren(1, &child);
  return scene;
}

TEST(AssimpSceneTransport, ASceneComesBackWithWhatTheBuilderUses) {
  // The sample scene is a temporary and gone after this statement, so the read has nothing but the
  // bytes to work from.
  const std::string bytes = AssimpSceneTransport::write(*sampleScene());
  std::string error;
  const std::unique_ptr<aiScene> back = AssimpSceneTransport::read(bytes, error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->mNumMeshes, 1u);
  const aiMesh& mesh = *back->mMeshes[0];
  EXPECT_STREQ(mesh.mName.C_Str(), "quad");
  ASSERT_EQ(mesh.mNumVertices, 4u);
  EXPECT_EQ(mesh.mVertices[2], aiVector3D(1, 1, 0));
  ASSERT_TRUE(mesh.HasNormals());
  // The empty channel must stay empty instead of coming back as a channel of zeros.
  EXPECT_FALSE(mesh.HasTextureCoords(0));
  ASSERT_TRUE(mesh.HasTextureCoords(1));
  ASSERT_TRUE(mesh.HasTextureCoordsName(1));
  EXPECT_STREQ(mesh.GetTextureCoordsName(1)->C_Str(), "map1");
  ASSERT_EQ(mesh.mNumFaces, 2u);
  EXPECT_EQ(mesh.mFaces[1].mNumIndices, 4u);
  EXPECT_EQ(mesh.mFaces[1].mIndices[3], 3u);
  aiColor3D diffuse;
  ASSERT_EQ(back->mMaterials[0]->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse), aiReturn_SUCCESS);
  EXPECT_EQ(diffuse, aiColor3D(0.25f, 0.5f, 0.75f));
  aiString name;
  ASSERT_EQ(back->mMaterials[0]->Get(AI_MATKEY_NAME, name), aiReturn_SUCCESS);
  EXPECT_STREQ(name.C_Str(), "steel");
  const aiTexture* embedded = back->GetEmbeddedTexture("*0");
  ASSERT_NE(embedded, nullptr);
  EXPECT_EQ(std::memcmp(embedded->pcData, "\x89PNG!", 5), 0);
  // Metadata is typed, and Get succeeds only for the type stored, so these must be the same 32-bit
  // integer and double that were written.
  std::int32_t up = 0;
  double unit = 0;
  ASSERT_TRUE(back->mMetaData->Get("UpAxis", up));
  ASSERT_TRUE(back->mMetaData->Get("UnitScaleFactor", unit));
  EXPECT_EQ(up, 2);
  EXPECT_EQ(unit, 2.54);
  ASSERT_EQ(back->mRootNode->mNumChildren, 1u);
  const aiNode& part = *back->mRootNode->mChildren[0];
  EXPECT_STREQ(part.mName.C_Str(), "part");
  // The parent must be the new root; pointers cannot be carried over in the bytes and have to be
  // set up again by the read.
  EXPECT_EQ(part.mParent, back->mRootNode);
  EXPECT_EQ(part.mTransformation.a4, 7.0f);
  ASSERT_EQ(part.mNumMeshes, 1u);
  ASSERT_EQ(part.mNumChildren, 1u);
  EXPECT_STREQ(part.mChildren[0]->mName.C_Str(), "leaf");
}

TEST(AssimpSceneTransport, DamagedAnswersFailCleanly) {
  const std::string bytes = AssimpSceneTransport::write(*sampleScene());
  // Covers each proper prefix, the empty one included; each must give both a null scene and a
  // message.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    std::string error;
    EXPECT_FALSE(AssimpSceneTransport::read(std::string_view(bytes).substr(0, length), error)) << length;
    EXPECT_FALSE(error.empty()) << length;
  }
  // Every 32-bit field set to a huge count, one at a time: refused without
  // a large allocation.
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    std::string damaged = bytes;
    // Gives 0x7f7f7f7f, about 2.1 billion, which is positive whether the field is read as signed
    // or unsigned.
    std::memset(damaged.data() + at, 0x7f, 4);
    std::string error;
    // The result is not checked, because the four bytes may be a coordinate or part of a text,
    // where the changed value is still acceptable. What counts is that the read returns.
    AssimpSceneTransport::read(damaged, error);
  }
  // Texels whose byte count passes 64 bits: the answer holds none of them.
  {
    const std::unique_ptr<aiScene> huge = sampleScene();
    aiTexture& texture = *huge->mTextures[0];
    // 2^31 by 2^31 texels of four bytes make 2^64 bytes, which wraps to 0 in 64-bit arithmetic, so
    // a size check done after the multiplication would see nothing wrong.
    texture.mWidth = texture.mHeight = 1u << 31;
    std::string error;
    EXPECT_FALSE(AssimpSceneTransport::read(AssimpSceneTransport::write(*huge), error));
    texture.mWidth = 5;
    texture.mHeight = 0;
  }
  std::string error;
  // An answer can carry a failure in place of a scene: the read then returns null and passes the
  // message on unchanged.
  EXPECT_FALSE(AssimpSceneTransport::read(AssimpSceneTransport::writeFailure("no such file"), error));
  EXPECT_EQ(error, "no such file");
}

// Linux gives ru_maxrss in KiB, hence the factor. The figure is a peak for the whole process and
// never falls, so a difference shows only growth beyond the earlier peak.
std::uint64_t peakBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return std::uint64_t(usage.ru_maxrss) * 1024;
}

TEST(AssimpSceneTransport, NodesClaimingMoreChildrenThanFollowAreRefusedUnallocated) {
  // A chain of nodes, each claiming as many children as the bytes left could
  // hold: the read would take gigabytes of child slots for kilobytes of
  // answer if each claim were only checked against the bytes.
  struct Case {
    const char* name;
    std::uint32_t children; // claimed by each node but the last; 0: the real count
    bool read;
  };
  constexpr std::uint64_t kNodes = 1000;
  // The first case proves that the handmade bytes are well formed, so the refusal in the second
  // can be put down to the claims.
  for (const Case c : {Case{"a chain", 0, true}, Case{"claims past the nodes left", 40000, false}}) {
    qz::isolated::ReplyWriter out;
    out.value(std::uint32_t(0x53415A51));
    out.value(std::uint32_t(1));
    out.value(std::uint8_t(0));
    // Six zero counts leave the scene empty up to its node tree.
    for (int empty = 0; empty < 6; ++empty) out.value(std::uint32_t(0)); // metadata to meshes
    out.value(std::uint8_t(1));
    out.value(kNodes);
    // Nodes follow each other depth first, so in a chain each node is the child of the one written
    // just before it.
    for (std::uint64_t i = 0; i < kNodes; ++i) {
      out.value(std::uint8_t(1));
      out.text("n");
      out.value(aiMatrix4x4());
      out.value(0u);
      // The last node claims no children; the others claim the true 1 or the case's 40000, more
      // than the 1000 nodes the answer announces.
      out.value(i + 1 == kNodes ? 0u : c.children == 0 ? 1u : c.children);
    }
    // Taken after the answer has been built, so that its own bytes are not charged to the read.
    const std::uint64_t before = peakBytes();
    std::string error;
    const std::unique_ptr<aiScene> scene = AssimpSceneTransport::read(out.bytes(), error);
    EXPECT_EQ(scene != nullptr, c.read) << c.name << ": " << error;
    // 999 claims of 40000 eight-byte pointers would come to about 320 MB if they were all granted,
    // well above this limit of 64 MiB.
    EXPECT_LT(peakBytes() - before, std::uint64_t(64) << 20) << c.name;
  }
}

} // namespace

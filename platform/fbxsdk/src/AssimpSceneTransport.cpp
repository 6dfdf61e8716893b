/*
 * Turns an assimp scene into one run of bytes and back, so that a scene read in one process can be
 * rebuilt in another. The write helpers and the read helpers mirror each other field by field: the
 * bytes carry no field tags, so an order, width or condition changed on one side has to change on
 * the other. Meshes travel before nodes because readNodes checks mesh indices against the scene's
 * mesh count. The reading side tests each count against the bytes left before it allocates, and
 * hangs new objects on their owner early so that a failed read still frees them. A failure message
 * travels under the same header with another kind byte.
 */
#include "AssimpSceneTransport.h"

#include <qzIsolatedRead/ReplyBytes.h>

#include <assimp/camera.h>
#include <assimp/light.h>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/metadata.h>
#include <assimp/scene.h>
#include <assimp/texture.h>

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace fbxsdk_impl {

using qz::isolated::ReplyReader;
using qz::isolated::ReplyWriter;

namespace {

constexpr std::uint32_t kMagic = 0x53415A51; // "QZAS"
// read accepts this exact number and no other, so it has to change with the layout for a differing
// writer and reader to refuse each other.
constexpr std::uint32_t kVersion = 1;
constexpr std::uint8_t kScene = 0;
// Also the highest kind: read refuses a greater byte, so a further kind has to move that test.
constexpr std::uint8_t kFailure = 1;

// ------------------------------------------------------------------ writing

void writeName(ReplyWriter& out, const aiString& name) { out.text(std::string_view(name.C_Str(), name.length)); }

// Entries without data, and types from AI_AIMETADATA up such as nested metadata, are left out.
// They are filtered before the count is written, since the reader expects exactly that many
// entries. A null metadata gives a count of 0.
void writeMetadata(ReplyWriter& out, const aiMetadata* metadata) {
  std::vector<unsigned> kept;
  for (unsigned i = 0; metadata && i < metadata->mNumProperties; ++i)
    if (metadata->mValues[i].mData && metadata->mValues[i].mType < AI_AIMETADATA) kept.push_back(i);
  out.value(std::uint32_t(kept.size()));
  for (const unsigned i : kept) {
    const aiMetadataEntry& entry = metadata->mValues[i];
    writeName(out, metadata->mKeys[i]);
    // The type goes ahead of the value because it alone tells the reader how many bytes follow and
    // how to take them.
    out.value(std::uint32_t(entry.mType));
    switch (entry.mType) {
    case AI_BOOL: out.value(*static_cast<const bool*>(entry.mData)); break;
    case AI_INT32: out.value(*static_cast<const std::int32_t*>(entry.mData)); break;
    case AI_UINT64: out.value(*static_cast<const std::uint64_t*>(entry.mData)); break;
    case AI_FLOAT: out.value(*static_cast<const float*>(entry.mData)); break;
    case AI_DOUBLE: out.value(*static_cast<const double*>(entry.mData)); break;
    case AI_AISTRING: writeName(out, *static_cast<const aiString*>(entry.mData)); break;
    case AI_AIVECTOR3D: out.value(*static_cast<const aiVector3D*>(entry.mData)); break;
    default: break;
    }
  }
}

// Cameras and lights travel as names alone; their other fields arrive with assimp's defaults. A
// null item is written as an empty name, so the count and the positions of the others stay right.
template <class T> void writeNames(ReplyWriter& out, T* const* items, unsigned count) {
  out.value(std::uint32_t(count));
  for (unsigned i = 0; i < count; ++i) writeName(out, items && items[i] ? items[i]->mName : aiString());
}

void writeTexture(ReplyWriter& out, const aiTexture* texture) {
  out.value(std::uint8_t(texture != nullptr));
  if (!texture) return;
  writeName(out, texture->mFilename);
  out.array(texture->achFormatHint, HINTMAXTEXTURELEN);
  // A compressed medium (height 0) is width bytes; else width x height texels.
  const std::uint64_t bytes = texture->mHeight == 0 ? std::uint64_t(texture->mWidth)
                                                    : std::uint64_t(texture->mWidth) * texture->mHeight * sizeof(aiTexel);
  // The sizes are sent even without pixel data, and this flag tells the reader whether bytes
  // follow. Compressed media of width 500 and height 0 send 500 bytes; a 4 x 2 image sends 4 * 2 *
  // 4 = 32.
  const bool data = texture->pcData != nullptr;
  out.value(texture->mWidth);
  out.value(texture->mHeight);
  out.value(std::uint8_t(data));
  if (data) out.array(reinterpret_cast<const char*>(texture->pcData), bytes);
}

void writeMaterial(ReplyWriter& out, const aiMaterial* material) {
  out.value(std::uint8_t(material != nullptr));
  if (!material) return;
  // Null properties are dropped before counting, so the count matches what follows.
  std::vector<const aiMaterialProperty*> properties;
  for (unsigned i = 0; i < material->mNumProperties; ++i)
    if (material->mProperties[i]) properties.push_back(material->mProperties[i]);
  out.value(std::uint32_t(properties.size()));
  for (const aiMaterialProperty* property : properties) {
    writeName(out, property->mKey);
    out.value(property->mSemantic);
    out.value(property->mIndex);
    out.value(std::uint32_t(property->mType));
    // A property without data is sent with length 0, whatever mDataLength says, so that the length
    // always equals the bytes written after it.
    const std::uint32_t length = property->mData ? property->mDataLength : 0;
    out.value(length);
    out.array(property->mData, length);
  }
}

void writeMesh(ReplyWriter& out, const aiMesh* mesh) {
  out.value(std::uint8_t(mesh != nullptr));
  if (!mesh) return;
  writeName(out, mesh->mName);
  out.value(mesh->mMaterialIndex);
  out.value(mesh->mPrimitiveTypes);
  // A missing position array makes the vertex count 0, which also switches off the normals,
  // tangents and texture coordinates below: all these arrays share this one length.
  const unsigned vertices = mesh->mVertices ? mesh->mNumVertices : 0;
  out.value(vertices);
  out.array(mesh->mVertices, vertices);
  const bool normals = mesh->mNormals && vertices > 0;
  const bool tangents = mesh->mTangents && mesh->mBitangents && vertices > 0;
  // Bit 0 stands for normals, bit 1 for tangents together with bitangents: 3 means all three
  // arrays follow. Tangents without bitangents are not sent.
  out.value(std::uint8_t(normals | (tangents << 1)));
  if (normals) out.array(mesh->mNormals, vertices);
  if (tangents) {
    out.array(mesh->mTangents, vertices);
    out.array(mesh->mBitangents, vertices);
  }
  // Each channel writes its flag byte even when it is empty, so the reader can loop over the same
  // fixed number. Bit 0 means coordinates, bit 1 a name; a channel may have a name and no
  // coordinates.
  for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c) {
    const bool present = mesh->mTextureCoords[c] && vertices > 0;
    const bool named = mesh->HasTextureCoordsName(c);
    out.value(std::uint8_t(present | (named << 1)));
    if (named) writeName(out, *mesh->GetTextureCoordsName(c));
    if (!present) continue;
    out.value(mesh->mNumUVComponents[c]);
    out.array(mesh->mTextureCoords[c], vertices);
  }
  // Faces as their sizes, then all their indices in one run.
  const unsigned faces = mesh->mFaces ? mesh->mNumFaces : 0;
  // A face without an index array counts as size 0 in the sizes, the total and the index run
  // alike; the three would disagree if one of them used mNumIndices directly.
  const auto size = [mesh](unsigned f) { return mesh->mFaces[f].mIndices ? mesh->mFaces[f].mNumIndices : 0u; };
  std::uint64_t total = 0;
  out.value(faces);
  for (unsigned f = 0; f < faces; ++f) {
    const std::uint32_t count = size(f);
    out.value(count);
    total += count;
  }
  // Faces of 3 and 4 corners give the count 2, the sizes 3 and 4, the total 7 and then 7 indices.
  // The total lets the reader check and load the run in one step.
  out.value(total);
  for (unsigned f = 0; f < faces; ++f) out.array(mesh->mFaces[f].mIndices, size(f));
}

// The bytes of a mesh's arrays, which make almost all of an answer.
std::uint64_t arrayBytes(const aiMesh* mesh) {
  // An estimate for reserving memory, not part of the format. 100 vertices with normals and one
  // texture channel are 3 streams, 3600 bytes with 12-byte vectors; 50 triangles add (50 + 150) *
  // 4 = 800.
  if (!mesh) return 0;
  const std::uint64_t vertices = mesh->mVertices ? mesh->mNumVertices : 0;
  std::uint64_t streams = 1 + (mesh->mNormals != nullptr) + 2 * (mesh->mTangents && mesh->mBitangents);
  for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c) streams += mesh->mTextureCoords[c] != nullptr;
  const std::uint64_t faces = mesh->mFaces ? mesh->mNumFaces : 0;
  std::uint64_t indices = 0;
  for (std::uint64_t f = 0; f < faces; ++f) indices += mesh->mFaces[f].mIndices ? mesh->mFaces[f].mNumIndices : 0;
  return vertices * streams * sizeof(aiVector3D) + (faces + indices) * sizeof(std::uint32_t);
}

// The nodes depth first, parents before children, without recursion: each
// with its child count, from which the reader rebuilds the tree.
void writeNodes(ReplyWriter& out, const aiNode* root) {
  std::vector<const aiNode*> order;
  std::vector<const aiNode*> pending{root};
  while (!pending.empty()) {
    const aiNode* node = pending.back();
    pending.pop_back();
    order.push_back(node);
    // Pushed last to first, because the stack gives back the latest entry first. A root with
    // children A and B, where A has a child A1, comes out as root, A, A1, B, the order readNodes
    // depends on.
    for (unsigned i = node->mNumChildren; i-- > 0;) pending.push_back(node->mChildren[i]);
  }
  out.value(std::uint64_t(order.size()));
  for (const aiNode* node : order) {
    if (!node) {
      out.value(std::uint8_t(0));
      continue;
    }
    out.value(std::uint8_t(1));
    writeName(out, node->mName);
    out.value(node->mTransformation);
    const unsigned meshes = node->mMeshes ? node->mNumMeshes : 0;
    out.value(meshes);
    out.array(node->mMeshes, meshes);
    out.value(node->mChildren ? node->mNumChildren : 0u);
  }
}

// ------------------------------------------------------------------ reading

bool readName(ReplyReader& in, aiString& name) {
  std::string text;
  // aiString has a fixed buffer of MAXLEN bytes with the closing zero included, so a name may have
  // at most MAXLEN - 1 characters.
  if (!in.text(text) || text.size() >= MAXLEN) return in.fail();
  name.Set(text);
  return true;
}

bool readMetadata(ReplyReader& in, aiScene& scene) {
  std::uint32_t count = 0;
  if (!in.value(count) || !in.holds(count, 12)) return in.fail();
  // Without entries mMetaData stays null, as in a scene that never had metadata.
  if (count == 0) return true;
  // The scene owns the table from here on, so the early returns below leave nothing to free.
  scene.mMetaData = aiMetadata::Alloc(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    aiString key;
    std::uint32_t type = 0;
    if (!readName(in, key) || !in.value(type)) return false;
    const std::string name(key.C_Str(), key.length);
    // Stays false for an unknown type, a value that cannot be read or an entry that Set refuses;
    // each of these ends the read, as the position of the next entry would be unknown.
    bool set = false;
    switch (type) {
    case AI_BOOL: { bool v = false; set = in.value(v) && scene.mMetaData->Set(i, name, v); break; }
    case AI_INT32: { std::int32_t v = 0; set = in.value(v) && scene.mMetaData->Set(i, name, v); break; }
    case AI_UINT64: { std::uint64_t v = 0; set = in.value(v) && scene.mMetaData->Set(i, name, v); break; }
    case AI_FLOAT: { float v = 0; set = in.value(v) && scene.mMetaData->Set(i, name, v); break; }
    case AI_DOUBLE: { double v = 0; set = in.value(v) && scene.mMetaData->Set(i, name, v); break; }
    case AI_AISTRING: { aiString v; set = readName(in, v) && scene.mMetaData->Set(i, name, v); break; }
    case AI_AIVECTOR3D: { aiVector3D v; set = in.value(v) && scene.mMetaData->Set(i, name, v); break; }
    default: break;
    }
    if (!set) return in.fail();
  }
  return true;
}

template <class T> bool readNamed(ReplyReader& in, T**& items, unsigned& count) {
  std::uint32_t n = 0;
  if (!in.value(n) || !in.holds(n, 8)) return in.fail();
  if (n == 0) return true;
  // The slots start as null and the count is set before they are filled. If a name fails halfway,
  // the scene's destructor can go over all of them, since deleting null does nothing.
  items = new T*[n]();
  count = n;
  for (std::uint32_t i = 0; i < n; ++i) {
    items[i] = new T();
    if (!readName(in, items[i]->mName)) return false;
  }
  return true;
}

// Each reader below answers false for a damaged answer and leaves out null
// for an item the scene did not have.
bool readTexture(ReplyReader& in, aiTexture*& out) {
  out = nullptr;
  std::uint8_t present = 0;
  if (!in.value(present)) return false;
  if (!present) return true;
  auto texture = std::make_unique<aiTexture>();
  std::uint8_t data = 0;
  if (!readName(in, texture->mFilename) || !in.array(texture->achFormatHint, HINTMAXTEXTURELEN) ||
      !in.value(texture->mWidth) || !in.value(texture->mHeight) || !in.value(data))
    return false;
  // The hint is a fixed block of characters taken as it came, so its end is forced for code that
  // reads it as a C string.
  texture->achFormatHint[HINTMAXTEXTURELEN - 1] = '\0';
  if (data) {
    // Texels are checked against what is left before they are counted in
    // bytes, which could pass 64 bits.
    const std::uint64_t texels = texture->mHeight == 0 ? 0 : std::uint64_t(texture->mWidth) * texture->mHeight;
    // Width times height fits 64 bits, as both are 32-bit, but the further factor of 4 may not.
    // Once the texels are known to fit in the bytes left, the product below cannot wrap.
    if (texture->mHeight != 0 && !in.holds(texels, sizeof(aiTexel))) return in.fail();
    const std::uint64_t bytes = texture->mHeight == 0 ? std::uint64_t(texture->mWidth) : texels * sizeof(aiTexel);
    if (!in.holds(bytes, 1)) return in.fail();
    // Whole texels, as assimp allocates them, also for compressed bytes.
    texture->pcData = new aiTexel[(bytes + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
    if (!in.array(reinterpret_cast<char*>(texture->pcData), bytes)) return false;
  }
  out = texture.release();
  return true;
}

bool readMaterial(ReplyReader& in, aiMaterial*& out) {
  out = nullptr;
  std::uint8_t present = 0;
  if (!in.value(present)) return false;
  if (!present) return true;
  std::uint32_t count = 0;
  // The least a property can take: four 32-bit fields make 16 of these bytes, the rest is for its
  // key.
  if (!in.value(count) || !in.holds(count, 24)) return in.fail();
  auto material = std::make_unique<aiMaterial>();
  std::string data;
  for (std::uint32_t i = 0; i < count; ++i) {
    aiString key;
    std::uint32_t semantic = 0, index = 0, type = 0, length = 0;
    // The type is checked as a plain number before it is cast to the enum below.
    if (!readName(in, key) || !in.value(semantic) || !in.value(index) || !in.value(type) || !in.value(length) ||
        !in.holds(length, 1) || type < aiPTI_Float || type > aiPTI_Buffer)
      return in.fail();
    // One buffer serves all properties in turn, which works because AddBinaryProperty copies the
    // bytes.
    data.resize(length);
    if (!in.array(data.data(), length)) return false;
    // A string property is a 32-bit length, the characters and their zero.
    if (type == aiPTI_String) {
      std::uint32_t characters = 0;
      if (length < 5) return in.fail();
      std::memcpy(&characters, data.data(), 4);
      // "abc" has length 8: 4 bytes for the number 3, three characters and the zero, so 3 + 5 ==
      // 8. The test against MAXLEN comes first and keeps characters + 5 from wrapping.
      if (characters >= MAXLEN || characters + 5 != length || data[length - 1] != '\0') return in.fail();
    }
    if (material->AddBinaryProperty(data.data(), length, key.C_Str(), semantic, index, aiPropertyTypeInfo(type)) !=
        aiReturn_SUCCESS)
      return in.fail();
  }
  out = material.release();
  return true;
}

// The count is tested before allocating, so a damaged one cannot ask for more memory than the
// answer has bytes. `out` is a member of the mesh or node being built, which therefore owns the
// array even when filling it fails.
template <class T> bool readArray(ReplyReader& in, T*& out, unsigned count) {
  if (!in.holds(count, sizeof(T))) return in.fail();
  out = new T[count];
  return in.array(out, count);
}

bool readMesh(ReplyReader& in, aiMesh*& out) {
  out = nullptr;
  std::uint8_t present = 0;
  if (!in.value(present)) return false;
  if (!present) return true;
  auto mesh = std::make_unique<aiMesh>();
  unsigned vertices = 0;
  std::uint8_t attributes = 0;
  // The vertex count is held to the range of int, although the field itself is unsigned.
  if (!readName(in, mesh->mName) || !in.value(mesh->mMaterialIndex) || !in.value(mesh->mPrimitiveTypes) ||
      !in.value(vertices) || vertices > std::uint32_t(std::numeric_limits<int>::max()))
    return in.fail();
  mesh->mNumVertices = vertices;
  if (vertices > 0 && !readArray(in, mesh->mVertices, vertices)) return in.fail();
  if (!in.value(attributes)) return in.fail();
  if ((attributes & 1) && !readArray(in, mesh->mNormals, vertices)) return in.fail();
  if ((attributes & 2) && (!readArray(in, mesh->mTangents, vertices) || !readArray(in, mesh->mBitangents, vertices)))
    return in.fail();
  for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c) {
    std::uint8_t channel = 0;
    if (!in.value(channel)) return in.fail();
    if (channel & 2) {
      aiString name;
      if (!readName(in, name)) return in.fail();
      mesh->SetTextureCoordsName(c, name);
    }
    if (!(channel & 1)) continue;
    // A texture coordinate is stored as a vector of three, so more than 3 components cannot be
    // meant.
    if (!in.value(mesh->mNumUVComponents[c]) || mesh->mNumUVComponents[c] > 3 ||
        !readArray(in, mesh->mTextureCoords[c], vertices))
      return in.fail();
  }
  unsigned faces = 0;
  std::uint64_t total = 0;
  if (!in.value(faces) || !in.holds(faces, 4)) return in.fail();
  std::vector<std::uint32_t> sizes(faces);
  if (!in.array(sizes.data(), faces) || !in.value(total) || !in.holds(total, 4)) return in.fail();
  std::vector<std::uint32_t> indices(total);
  if (!in.array(indices.data(), total)) return in.fail();
  if (faces > 0) mesh->mFaces = new aiFace[faces];
  mesh->mNumFaces = faces;
  std::uint64_t at = 0;
  for (unsigned f = 0; f < faces; ++f) {
    // `at` never passes `total`, so the subtraction cannot wrap, which at + sizes[f] would leave
    // to be proved. With sizes 3 and 4 and a total of 7, `at` goes 0, 3, 7; one more face of size
    // 1 would fail against 0 left.
    if (sizes[f] > total - at) return in.fail();
    aiFace& face = mesh->mFaces[f];
    face.mNumIndices = sizes[f];
    if (sizes[f] > 0) {
      face.mIndices = new unsigned[sizes[f]];
      std::memcpy(face.mIndices, indices.data() + at, std::size_t(sizes[f]) * 4);
    }
    at += sizes[f];
  }
  // Indices that belong to no face also mean a damaged answer.
  if (at != total) return in.fail();
  out = mesh.release();
  return true;
}

// The tree from its depth-first order: each node takes its children from
// the nodes that follow, through a stack of nodes still taking children.
bool readNodes(ReplyReader& in, aiScene& scene) {
  // Zero nodes are refused: a scene without a root says so in the flag before this block, and
  // readNodes is then not called.
  std::uint64_t count = 0;
  if (!in.value(count) || count == 0 || !in.holds(count, 1)) return in.fail();
  struct Open {
    aiNode* node;
    unsigned left;
  };
  // The path from the root to the node whose children are being read. For root(A(A1), B), it is
  // root, then root and A; A leaves when A1 arrives, root when B does.
  std::vector<Open> open;
  // The children that open nodes still take: each is one of the nodes that
  // follow, so no node may claim more than are left (nor allocate for them).
  std::uint64_t awaited = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint8_t present = 0;
    if (!in.value(present) || !present) return in.fail();
    auto node = std::make_unique<aiNode>();
    unsigned meshes = 0, children = 0;
    if (!readName(in, node->mName) || !in.value(node->mTransformation) || !in.value(meshes)) return false;
    if (meshes > 0 && !readArray(in, node->mMeshes, meshes)) return false;
    node->mNumMeshes = meshes;
    // Needs the meshes to be in the scene already, which is why they come earlier in the answer.
    for (unsigned m = 0; m < meshes; ++m)
      if (node->mMeshes[m] >= scene.mNumMeshes) return in.fail();
    if (!in.value(children)) return in.fail();
    // Kept because the unique_ptr gives the node up below, while its child array is still to be
    // made.
    aiNode* made = node.get();
    if (open.empty()) {
      // With no node open, only the very first may come; another would be a second root.
      if (scene.mRootNode) return in.fail();
      scene.mRootNode = node.release();
    } else {
      Open& parent = open.back();
      aiNode* child = node.release();
      child->mParent = parent.node;
      // mNumChildren grows with each child attached instead of being set in advance, so a
      // half-built tree counts just the children it really has.
      parent.node->mChildren[parent.node->mNumChildren++] = child;
      --awaited;
      // A parent leaves the stack with its last child, before that child is pushed for children of
      // its own. `parent` refers into the vector and must not be used after this.
      if (--parent.left == 0) open.pop_back();
    }
    // In a tree of 4 nodes the root may claim 3 at most. If it claims 2, its first child may claim
    // 4 - 1 - 1 - 1 = 1, as one later node is already promised to the root. This test also keeps
    // `awaited` within the nodes left, so the subtraction does not wrap.
    if (children > count - i - 1 - awaited) return in.fail();
    awaited += children;
    if (children > 0) {
      made->mChildren = new aiNode*[children]();
      open.push_back({made, children});
    }
  }
  return open.empty();
}

} // namespace

// The order of the calls is the format, and read takes the parts in the same order. A null array
// is written as count 0, whatever its counter says.
std::string AssimpSceneTransport::write(const aiScene& scene) {
  ReplyWriter out;
  out.value(kMagic);
  out.value(kVersion);
  out.value(kScene);
  writeMetadata(out, scene.mMetaData);
  writeNames(out, scene.mCameras, scene.mCameras ? scene.mNumCameras : 0);
  writeNames(out, scene.mLights, scene.mLights ? scene.mNumLights : 0);
  const unsigned textures = scene.mTextures ? scene.mNumTextures : 0;
  out.value(textures);
  for (unsigned i = 0; i < textures; ++i) writeTexture(out, scene.mTextures[i]);
  const unsigned materials = scene.mMaterials ? scene.mNumMaterials : 0;
  out.value(materials);
  for (unsigned i = 0; i < materials; ++i) writeMaterial(out, scene.mMaterials[i]);
  const unsigned meshes = scene.mMeshes ? scene.mNumMeshes : 0;
  std::uint64_t bytes = 0;
  for (unsigned i = 0; i < meshes; ++i) bytes += arrayBytes(scene.mMeshes[i]);
  // Reserved once from the mesh sizes, so the buffer need not grow again and again while large
  // arrays are added; the 4096 are for smaller fields and may be exceeded.
  out.reserve(bytes + 4096);
  out.value(meshes);
  for (unsigned i = 0; i < meshes; ++i) writeMesh(out, scene.mMeshes[i]);
  out.value(std::uint8_t(scene.mRootNode != nullptr));
  if (scene.mRootNode) writeNodes(out, scene.mRootNode);
  return std::move(out.bytes());
}

// Shares magic, version and kind with write, so read can tell the two answers apart before it
// takes anything else.
std::string AssimpSceneTransport::writeFailure(const std::string& error) {
  ReplyWriter out;
  out.value(kMagic);
  out.value(kVersion);
  out.value(kFailure);
  out.text(error);
  return std::move(out.bytes());
}

// Gives null with `error` set for a foreign header, a failure answer or a damaged scene. After a
// failure answer, `error` is the message that writeFailure stored.
std::unique_ptr<aiScene> AssimpSceneTransport::read(std::string_view answer, std::string& error) {
  ReplyReader in(answer);
  std::uint32_t magic = 0, version = 0;
  std::uint8_t kind = 0;
  if (!in.value(magic) || !in.value(version) || !in.value(kind) || magic != kMagic || version != kVersion ||
      kind > kFailure) {
    error = "the reader's answer is not a scene of this build";
    return nullptr;
  }
  if (kind == kFailure) {
    if (!in.text(error)) error = "the reader failed and its message is damaged";
    return nullptr;
  }
  auto scene = std::make_unique<aiScene>();
  unsigned textures = 0, materials = 0, meshes = 0;
  // `ok` carries the first failure through the rest: each later step is skipped once it is false,
  // so nothing is read from a wrong position.
  bool ok = readMetadata(in, *scene) && readNamed(in, scene->mCameras, scene->mNumCameras) &&
            readNamed(in, scene->mLights, scene->mNumLights) && in.value(textures) && in.holds(textures, 1);
  if (ok && textures > 0) {
    // Null slots and their count go into the scene before the loop, so a stop partway leaves an
    // array the scene can free. Materials and meshes are handled alike.
    scene->mTextures = new aiTexture*[textures]();
    scene->mNumTextures = textures;
    for (unsigned i = 0; ok && i < textures; ++i) ok = readTexture(in, scene->mTextures[i]);
  }
  ok = ok && in.value(materials) && in.holds(materials, 1);
  if (ok && materials > 0) {
    scene->mMaterials = new aiMaterial*[materials]();
    scene->mNumMaterials = materials;
    for (unsigned i = 0; ok && i < materials; ++i) ok = readMaterial(in, scene->mMaterials[i]);
  }
  ok = ok && in.value(meshes) && in.holds(meshes, 1);
  if (ok && meshes > 0) {
    scene->mMeshes = new aiMesh*[meshes]();
    scene->mNumMeshes = meshes;
    for (unsigned i = 0; ok && i < meshes; ++i) ok = readMesh(in, scene->mMeshes[i]);
  }
  std::uint8_t root = 0;
  // Bytes left over after the last part count as damage too, as they show that writer and reader
  // disagree on the layout.
  ok = ok && in.value(root) && (!root || readNodes(in, *scene)) && in.atEnd();
  if (!ok) {
    error = "the reader's answer is damaged";
    return nullptr;
  }
  return scene;
}

// Takes the node tree apart with a stack of its own, because aiNode's destructor deletes its
// children recursively and a very deep tree could use up the call stack.
void AssimpSceneTransport::free(std::unique_ptr<aiScene> scene) {
  if (!scene) return;
  std::vector<aiNode*> pending{scene->mRootNode};
  // Detached first, so the scene's destructor, which frees the remaining parts when `scene` goes
  // out of scope, does not delete the nodes again.
  scene->mRootNode = nullptr;
  while (!pending.empty()) {
    aiNode* node = pending.back();
    pending.pop_back();
    if (!node) continue;
    if (node->mChildren) pending.insert(pending.end(), node->mChildren, node->mChildren + node->mNumChildren);
    // The children are already in `pending`; clearing the array and count makes the delete below
    // free this one node and not its subtree.
    delete[] node->mChildren;
    node->mChildren = nullptr;
    node->mNumChildren = 0;
    delete node;
  }
}

} // namespace fbxsdk_impl

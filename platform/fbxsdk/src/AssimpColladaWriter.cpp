/*
 * Turns an FbxScene into an aiScene, has assimp export that to COLLADA in memory, and writes the
 * resulting blobs to disk. SceneConverter walks the nodes and gathers meshes, materials and
 * textures in three lists, whose positions are the indices by which nodes, meshes and texture
 * paths refer to them. Caches by mesh, material and file name keep shared things from being
 * converted twice. The aiScene takes over the lists at the end of a successful walk; until then
 * the converter owns them. Export and file writing follow, once the progress callback has agreed
 * to go on.
 */
#include "AssimpColladaWriter.h"

#include "FbxAxisConversion.h"
#include "FileBytes.h"
#include "LargeStackCall.h"

#include <fbxsdk/FbxFileTexture.h>
#include <fbxsdk/FbxGlobalSettings.h>
#include <fbxsdk/FbxMesh.h>
#include <fbxsdk/FbxNode.h>
#include <fbxsdk/FbxScene.h>
#include <fbxsdk/FbxSurfacePhong.h>

#include <assimp/Exporter.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <unordered_map>

namespace fbxsdk_impl {
namespace {

// An empty list gives null, to go with a count of zero. Otherwise the array comes from new[],
// which assimp's destructors match with delete[]. For lists of pointers only the pointers are
// copied, so the caller has to give up its own claim to the objects.
template <class T> T* copyArray(const std::vector<T>& items) {
  if (items.empty()) return nullptr;
  T* array = new T[items.size()];
  std::copy(items.begin(), items.end(), array);
  return array;
}

// Transposes: FbxAMatrix keeps the translation in row 3, assimp in column 3. The x translation,
// Get(3, 0), therefore lands in result[0][3].
aiMatrix4x4 toAssimp(const FbxAMatrix& matrix) {
  aiMatrix4x4 result;
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c) result[r][c] = static_cast<ai_real>(matrix.Get(static_cast<int>(c), static_cast<int>(r)));
  return result;
}

// Which entry of an element one corner takes, by the element's mapping;
// -1 when the element maps nothing.
int mappedIndex(const FbxLayerElement& element, int controlPoint, int corner, int polygon) {
  switch (element.GetMappingMode()) {
  case FbxLayerElement::eByControlPoint:
    return controlPoint;
  case FbxLayerElement::eByPolygonVertex:
    return corner;
  case FbxLayerElement::eByPolygon:
    return polygon;
  case FbxLayerElement::eAllSame:
    return 0;
  default:
    return -1;
  }
}

// The direct-array index of an element for one corner, or -1.
int directIndex(const FbxLayerElement& element, int controlPoint, int corner, int polygon) {
  const int index = mappedIndex(element, controlPoint, corner, polygon);
  // With direct reference the mapped index is already the place in the direct array. Otherwise it
  // goes through the index array: polygon vertex 5 with indices {0, 1, 2, 2, 1, 3} takes direct
  // entry 3. An index outside the array gives -1.
  if (element.GetReferenceMode() == FbxLayerElement::eDirect) return index;
  const auto& indices = element.GetIndexArray();
  return index >= 0 && index < indices.GetCount() ? indices.GetAt(index) : -1;
}

// Takes the getter as a member pointer, so one search serves normals, tangents and binormals. The
// lowest layer that has the element wins, and null means no layer has it.
template <class E> const E* firstElement(const FbxMesh& mesh, E* (FbxLayer::*get)() const) {
  for (int l = 0; l < mesh.GetLayerCount(); ++l)
    if (const E* element = (mesh.GetLayer(l)->*get)()) return element;
  return nullptr;
}

// Creates or empties the file, then writes until all bytes are out, since one write may take only
// part of them. On failure the error names the path and the system's reason.
bool writeWholeFile(const std::string& path, const void* data, std::size_t size, std::string& error) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  int failure = 0;
  while (done < size) {
    const ssize_t written = ::write(file, bytes + done, size - done);
    // A signal that interrupted the call before it wrote anything is no failure; the same range is
    // tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk. Without this case
      // the loop could run forever.
      failure = written < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  // The file is closed after a failed write too, but the first failure is the one reported. A
  // close can itself report data that did not reach the disk, so its result counts.
  if (::close(file) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    error = "cannot write " + path + ": " + std::strerror(failure);
    return false;
  }
  return true;
}

// Serves one conversion. The lists own their objects until convert succeeds, and an index handed
// out by materialIndex or embedded stays valid because the lists only grow until then.
class SceneConverter {
public:
  SceneConverter(FbxScene& scene, const FbxWriteOptions& options) : mScene(scene), mOptions(options) {}

  // Walks the nodes with a list of pending pairs instead of recursion. Each new aiNode is hung
  // into the target's tree as soon as it is made, so after a failure the target frees all nodes
  // made so far, while the destructor here frees the meshes, materials and textures.
  bool convert(aiScene& target, std::string& error) {
    target.mRootNode = new aiNode(mScene.GetRootNode()->GetName());
    struct Pending {
      FbxNode* source;
      aiNode* target;
    };
    std::vector<Pending> pending{{mScene.GetRootNode(), target.mRootNode}};
    while (!pending.empty()) {
      // Copied rather than referenced, because the push_back further down may move the vector's
      // storage.
      const Pending item = pending.back();
      pending.pop_back();
      FbxAMatrix local = item.source->EvaluateLocalTransform();
      // Axes and unit are converted only here. All other nodes hang below the root and inherit the
      // change, so their matrices and the mesh vertices keep the scene's own values.
      if (item.source == mScene.GetRootNode()) local = rootFrame() * local;
      item.target->mTransformation = toAssimp(local);
      if (!attachMeshes(*item.source, *item.target, error)) return false;
      const int count = item.source->GetChildCount();
      // A leaf keeps the null child array and zero count with which aiNode starts.
      if (count == 0) continue;
      item.target->mNumChildren = static_cast<unsigned>(count);
      item.target->mChildren = new aiNode*[static_cast<std::size_t>(count)];
      for (int i = 0; i < count; ++i) {
        FbxNode* child = item.source->GetChild(i);
        aiNode* node = new aiNode(child->GetName());
        node->mParent = item.target;
        item.target->mChildren[i] = node;
        pending.push_back({child, node});
      }
    }
    // Each mesh part asks for a material, so the list is empty only when no part was made. The
    // scene then still gets the one named "default".
    if (mMaterials.empty()) materialIndex(nullptr);
    target.mNumMeshes = static_cast<unsigned>(mMeshes.size());
    target.mMeshes = copyArray(mMeshes);
    target.mNumMaterials = static_cast<unsigned>(mMaterials.size());
    target.mMaterials = copyArray(mMaterials);
    target.mNumTextures = static_cast<unsigned>(mTextures.size());
    target.mTextures = copyArray(mTextures);
    // The target owns the objects from here on. Without clearing the lists, the destructor would
    // delete them a second time.
    mMeshes.clear();
    mMaterials.clear();
    mTextures.clear();
    return true;
  }

  // Has work only when convert failed or was not run; after success the lists are empty.
  ~SceneConverter() {
    for (aiMesh* mesh : mMeshes) delete mesh;
    for (aiMaterial* material : mMaterials) delete material;
    for (aiTexture* texture : mTextures) delete texture;
  }

private:
  // Y up in metres, as COLLADA readers expect without further ado.
  FbxAMatrix rootFrame() const {
    const FbxGlobalSettings& settings = mScene.GetGlobalSettings();
    // The unit is in centimetres, hence the division by 100: a scale factor of 2.54 with
    // multiplier 1 gives 0.0254 metres per unit.
    const double metres = settings.GetSystemUnit().GetScaleFactor() * settings.GetSystemUnit().GetMultiplier() / 100.0;
    FbxAMatrix scale;
    scale.SetS(FbxVector4(metres, metres, metres));
    return axisConversion(settings.GetAxisSystem(), FbxAxisSystem()) * scale;
  }

  // Gives the node the indices of the parts made from its mesh. A node without a mesh succeeds and
  // stays as it is.
  bool attachMeshes(FbxNode& node, aiNode& target, std::string& error) {
    FbxMesh* mesh = node.GetMesh();
    if (!mesh) return true;
    std::vector<FbxSurfaceMaterial*> slots;
    for (int i = 0; i < node.GetMaterialCount(); ++i) slots.push_back(node.GetMaterial(i));
    // The materials belong to the key because they are the node's, not the mesh's. Two nodes with
    // the same mesh and the same slots share the parts; with other materials the mesh is converted
    // again, since an aiMesh holds its material itself.
    const auto key = std::make_pair(mesh, slots);
    auto cached = mMeshCache.find(key);
    if (cached == mMeshCache.end()) {
      std::vector<unsigned> made;
      if (!convertMesh(*mesh, slots, made, error)) return false;
      cached = mMeshCache.emplace(key, std::move(made)).first;
    }
    target.mNumMeshes = static_cast<unsigned>(cached->second.size());
    target.mMeshes = copyArray(cached->second);
    return true;
  }

  // Splits the mesh by material slot, as an aiMesh has just one material, and appends the index of
  // each new part to `made`. With three slots and polygons in slots 0, 2, 2, 0 the groups are {0,
  // 3}, {} and {1, 2}, which makes two parts.
  bool convertMesh(FbxMesh& mesh, const std::vector<FbxSurfaceMaterial*>& slots, std::vector<unsigned>& made,
                   std::string& error) {
    // Content that was not in memory is loaded for the conversion and unloaded after it; content
    // the caller had loaded stays loaded.
    const bool wasLoaded = mesh.ContentIsLoaded();
    if (!wasLoaded && !mesh.ContentLoad()) {
      error = std::string("the content of ") + mesh.GetName() + " could not be loaded from the peripheral";
      return false;
    }
    const FbxLayerElementMaterial* materials = mesh.GetElementMaterial(0);
    // At least one group, so that a mesh on a node without materials still has a place for its
    // polygons. That group then takes the default material.
    const std::size_t slotCount = std::max<std::size_t>(slots.size(), 1);
    std::vector<std::vector<int>> groups(slotCount);
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
      int slot = 0;
      // Material elements hold slot numbers in their index array.
      if (materials)
        slot = materials->GetIndexArray().GetAt(
            mappedIndex(*materials, mesh.GetPolygonVertex(p, 0), mesh.GetPolygonVertexIndex(p), p));
      // A slot number the node has no material for falls back to the first slot, so the polygon is
      // kept.
      if (slot < 0 || static_cast<std::size_t>(slot) >= slotCount) slot = 0;
      groups[static_cast<std::size_t>(slot)].push_back(p);
    }
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
      // Slots that no polygon uses make no part, and their materials are not added on this mesh's
      // account.
      if (groups[slot].empty()) continue;
      made.push_back(static_cast<unsigned>(mMeshes.size()));
      mMeshes.push_back(buildPart(mesh, groups[slot], materialIndex(slot < slots.size() ? slots[slot] : nullptr)));
    }
    if (!wasLoaded) mesh.ContentUnload();
    return true;
  }

  // Builds one aiMesh from the given polygons, with a vertex of its own for each polygon corner.
  // That way elements mapped by corner, by polygon or by control point all fit assimp's single
  // index per vertex. A triangle and a quad give 7 vertices, even where they share control points.
  aiMesh* buildPart(const FbxMesh& mesh, const std::vector<int>& polygons, unsigned material) {
    const FbxLayerElementNormal* normals = firstElement(mesh, &FbxLayer::GetNormals);
    const FbxLayerElementTangent* tangents = firstElement(mesh, &FbxLayer::GetTangents);
    const FbxLayerElementBinormal* binormals = firstElement(mesh, &FbxLayer::GetBinormals);
    std::vector<const FbxLayerElementUV*> uvSets;
    // Layers without a diffuse UV set are skipped, so the channels are numbered without gaps: sets
    // in layers 0 and 2 become channels 0 and 1. Sets beyond assimp's limit are left out.
    for (int l = 0; l < mesh.GetLayerCount() && uvSets.size() < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++l)
      if (const FbxLayerElementUV* uvs = mesh.GetLayer(l)->GetUVs(FbxLayerElement::eTextureDiffuse)) uvSets.push_back(uvs);

    auto* part = new aiMesh();
    part->mName = mesh.GetName();
    part->mMaterialIndex = material;
    std::size_t corners = 0;
    for (int p : polygons) corners += static_cast<std::size_t>(mesh.GetPolygonSize(p));
    part->mNumVertices = static_cast<unsigned>(corners);
    part->mVertices = new aiVector3D[corners];
    if (normals) part->mNormals = new aiVector3D[corners];
    // assimp treats tangents and bitangents as a pair, so a mesh with only one of them exports
    // neither.
    if (tangents && binormals) {
      part->mTangents = new aiVector3D[corners];
      part->mBitangents = new aiVector3D[corners];
    }
    for (std::size_t c = 0; c < uvSets.size(); ++c) {
      part->mTextureCoords[c] = new aiVector3D[corners];
      // Two components tell the exporter that the third coordinate, set to 0 below, carries
      // nothing.
      part->mNumUVComponents[c] = 2;
      part->SetTextureCoordsName(static_cast<unsigned>(c), aiString(uvSets[c]->GetName()));
    }
    part->mNumFaces = static_cast<unsigned>(polygons.size());
    part->mFaces = new aiFace[polygons.size()];
    const auto vector = [](const FbxVector4& v) {
      return aiVector3D(static_cast<ai_real>(v[0]), static_cast<ai_real>(v[1]), static_cast<ai_real>(v[2]));
    };
    // Counts corners across all polygons of the part, unlike `corner` below, which counts them
    // across the whole mesh. The first names the output vertex, the second looks up elements
    // mapped by polygon vertex.
    unsigned next = 0;
    for (std::size_t f = 0; f < polygons.size(); ++f) {
      const int p = polygons[f];
      const int size = mesh.GetPolygonSize(p);
      const int first = mesh.GetPolygonVertexIndex(p);
      aiFace& face = part->mFaces[f];
      face.mNumIndices = static_cast<unsigned>(size);
      face.mIndices = new unsigned[static_cast<std::size_t>(size)];
      // The flags add up over the faces: a part with triangles and quads carries both the triangle
      // and the polygon bit.
      part->mPrimitiveTypes |= size == 1   ? aiPrimitiveType_POINT
                               : size == 2 ? aiPrimitiveType_LINE
                               : size == 3 ? aiPrimitiveType_TRIANGLE
                                           : aiPrimitiveType_POLYGON;
      for (int k = 0; k < size; ++k, ++next) {
        const int point = mesh.GetPolygonVertex(p, k);
        const int corner = first + k;
        // Corners are not shared, so indices just run on: a triangle takes 0 to 2 and a quad after
        // it 3 to 6.
        face.mIndices[k] = next;
        part->mVertices[next] = vector(mesh.GetControlPointAt(point));
        if (normals)
          part->mNormals[next] = vector(normals->GetDirectArray().GetAt(directIndex(*normals, point, corner, p)));
        // The array exists only if both elements were found, so this one test covers the tangent
        // and the binormal pointer.
        if (part->mTangents) {
          part->mTangents[next] = vector(tangents->GetDirectArray().GetAt(directIndex(*tangents, point, corner, p)));
          part->mBitangents[next] =
              vector(binormals->GetDirectArray().GetAt(directIndex(*binormals, point, corner, p)));
        }
        for (std::size_t c = 0; c < uvSets.size(); ++c) {
          const FbxVector2 uv = uvSets[c]->GetDirectArray().GetAt(directIndex(*uvSets[c], point, corner, p));
          part->mTextureCoords[c][next] = aiVector3D(static_cast<ai_real>(uv[0]), static_cast<ai_real>(uv[1]), 0);
        }
      }
    }
    return part;
  }

  // Returns the material's place in mMaterials, converting it on first use. Null stands for a
  // polygon group without material and is a key like any other, so all such groups share one entry
  // named "default".
  unsigned materialIndex(FbxSurfaceMaterial* source) {
    const auto known = mMaterialIndex.find(source);
    if (known != mMaterialIndex.end()) return known->second;
    auto* material = new aiMaterial();
    const aiString name(source ? source->GetName() : "default");
    material->AddProperty(&name, AI_MATKEY_NAME);
    if (const auto* lambert = FbxCast<FbxSurfaceLambert>(source)) {
      const auto colour = [&](const FbxPropertyT<FbxDouble3>& property, const char* key, unsigned type, unsigned slot) {
        const FbxDouble3 value = property.Get();
        const aiColor3D result(static_cast<float>(value[0]), static_cast<float>(value[1]), static_cast<float>(value[2]));
        material->AddProperty(&result, 1, key, type, slot);
      };
      colour(lambert->Diffuse, AI_MATKEY_COLOR_DIFFUSE);
      colour(lambert->Emissive, AI_MATKEY_COLOR_EMISSIVE);
      colour(lambert->Ambient, AI_MATKEY_COLOR_AMBIENT);
      // The scene stores transparency, assimp opacity: a factor of 0.25 becomes an opacity of
      // 0.75.
      const float opacity = static_cast<float>(1.0 - lambert->TransparencyFactor.Get());
      material->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
      int shading = aiShadingMode_Gouraud;
      // Specular colour and shininess exist only on the Phong class, so a plain Lambert material
      // gets neither key and is marked as Gouraud shaded.
      if (const auto* phong = FbxCast<FbxSurfacePhong>(lambert)) {
        shading = aiShadingMode_Phong;
        colour(phong->Specular, AI_MATKEY_COLOR_SPECULAR);
        const float shininess = static_cast<float>(phong->Shininess.Get());
        material->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
      }
      material->AddProperty(&shading, 1, AI_MATKEY_SHADING_MODEL);
      if (mOptions.textures) addTextures(*lambert, *material);
    }
    const unsigned index = static_cast<unsigned>(mMaterials.size());
    mMaterials.push_back(material);
    mMaterialIndex.emplace(source, index);
    return index;
  }

  // Adds the file textures connected to the diffuse property, in connection order, as diffuse
  // slots 0, 1 and so on. With embedMedia the path becomes a reference into mTextures. Wrap modes
  // other than clamp are written as wrap.
  void addTextures(const FbxSurfaceLambert& source, aiMaterial& material) {
    const FbxCriteria files = FbxCriteria::ObjectType(FbxFileTexture::ClassId);
    unsigned slot = 0;
    for (int i = 0; i < source.Diffuse.GetSrcObjectCount(files); ++i) {
      const auto* texture = FbxCast<FbxFileTexture>(source.Diffuse.GetSrcObject(files, i));
      aiString path(texture->GetFileName());
      if (mOptions.embedMedia) path = embedded(texture->GetFileName());
      material.AddProperty(&path, AI_MATKEY_TEXTURE_DIFFUSE(slot));
      const int modes[2] = {texture->GetWrapModeU() == FbxTexture::eClamp ? aiTextureMapMode_Clamp : aiTextureMapMode_Wrap,
                            texture->GetWrapModeV() == FbxTexture::eClamp ? aiTextureMapMode_Clamp : aiTextureMapMode_Wrap};
      material.AddProperty(&modes[0], 1, AI_MATKEY_MAPPINGMODE_U_DIFFUSE(slot));
      material.AddProperty(&modes[1], 1, AI_MATKEY_MAPPINGMODE_V_DIFFUSE(slot));
      ++slot;
    }
  }

  // "*n" for the image file's bytes as embedded texture n; the file's own
  // name when it cannot be read.
  aiString embedded(const std::string& file) {
    const auto known = mEmbedded.find(file);
    if (known != mEmbedded.end()) return aiString(known->second);
    std::string bytes;
    std::string reference = file;
    if (readWholeFile(file, bytes) && !bytes.empty()) {
      auto* texture = new aiTexture();
      texture->mWidth = static_cast<unsigned>(bytes.size());
      // A height of 0 tells assimp that the data is a compressed image file, and the width is then
      // its size in bytes.
      texture->mHeight = 0;
      // Rounds up to whole texels of four bytes: 10 bytes need 3 texels. Only the bytes of the
      // file are copied in, and mWidth says where they end.
      texture->pcData = new aiTexel[(bytes.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
      std::memcpy(texture->pcData, bytes.data(), bytes.size());
      const std::size_t dot = file.find_last_of('.');
      // At most three characters after the last dot, lower-cased below: "Wood.PNG" gives "png".
      // The copy also leaves room for the closing zero in achFormatHint.
      std::string hint = dot == std::string::npos ? std::string() : file.substr(dot + 1, 3);
      std::transform(hint.begin(), hint.end(), hint.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      std::memcpy(texture->achFormatHint, hint.c_str(), std::min(hint.size(), sizeof(texture->achFormatHint) - 1));
      texture->mFilename = aiString(file);
      // Taken before the push_back, so the number is the place the texture is about to get: the
      // first one is "*0". The order of mTextures must not change after this.
      reference = "*" + std::to_string(mTextures.size());
      mTextures.push_back(texture);
    }
    // Failures are remembered as well: a file that could not be read keeps its own name and is not
    // tried again for the next material.
    mEmbedded.emplace(file, reference);
    return aiString(reference);
  }

  FbxScene& mScene;
  // Only referenced: the options belong to the writer, which outlives the converter it creates for
  // one call.
  const FbxWriteOptions& mOptions;
  std::vector<aiMesh*> mMeshes;
  std::vector<aiMaterial*> mMaterials;
  std::vector<aiTexture*> mTextures;
  // A std::map, because the standard library has no hash for a pair holding a vector. The value
  // may be an empty list, for a mesh without polygons.
  std::map<std::pair<FbxMesh*, std::vector<FbxSurfaceMaterial*>>, std::vector<unsigned>> mMeshCache;
  std::unordered_map<const FbxSurfaceMaterial*, unsigned> mMaterialIndex;
  std::unordered_map<std::string, std::string> mEmbedded;
};

} // namespace

AssimpColladaWriter::AssimpColladaWriter(FbxScene& scene, const FbxWriteOptions& options, Progress progress)
    : mScene(scene), mOptions(options), mProgress(std::move(progress)) {}

// The lambda fills locals and arguments of this call by reference, which works because the call
// waits for it. `written` starts as false and turns true only when the export itself succeeded.
bool AssimpColladaWriter::write(const std::string& path, std::string& error, bool& cancelled) {
  cancelled = false;
  bool written = false;
  // assimp walks (and frees) node trees recursively: the whole export runs
  // on a large stack.
  if (!runWithLargeStack([&] { written = writeOnThisThread(path, error, cancelled); }, error)) return false;
  return written;
}

// Converts, asks the progress callback, exports and writes, in that order. Nothing is created on
// disk before the exporter has delivered its result, so a cancelled or failed export leaves an
// existing file as it was.
bool AssimpColladaWriter::writeOnThisThread(const std::string& path, std::string& error, bool& cancelled) {
  auto scene = std::make_unique<aiScene>();
  // On failure the converter and the scene each free what they own, which is why a half-built
  // scene needs no handling here.
  if (!SceneConverter(mScene, mOptions).convert(*scene, error)) return false;
  if (mProgress && !mProgress(50.0f)) {
    cancelled = true;
    error = "export cancelled";
    return false;
  }
  const std::size_t slash = path.find_last_of('/');
  // Keeps the closing slash, so names can be appended directly. "/out/car.v2.dae" splits into
  // folder "/out/", file "car.v2.dae" and base "car.v2"; a path without a slash gives an empty
  // folder.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.find_last_of('.');
  // A dot at the very start is no extension: ".dae" stays whole instead of leaving an empty base
  // name.
  const std::string base = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);

  Assimp::Exporter exporter;
  Assimp::ExportProperties properties;
  properties.SetPropertyString(AI_CONFIG_EXPORT_BLOB_NAME, base);
  // The exporter keeps ownership of the blob and its successors, so it must live until the last of
  // them is written.
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), "collada", 0, &properties);
  if (!blob) {
    error = std::string("the COLLADA exporter failed: ") + exporter.GetErrorString();
    return false;
  }
  if (!writeWholeFile(path, blob->data, blob->size, error)) return false;
  // Further blobs are the embedded images, named by the exporter after the
  // document ("base/base_texture_0001.png") and referenced by their last part.
  for (const aiExportDataBlob* extra = blob->next; extra; extra = extra->next) {
    std::string name = extra->name.C_Str();
    // The folder part is cut, so the image lands beside the document: "car/car_texture_0001.png"
    // is written as "car_texture_0001.png".
    const std::size_t cut = name.find_last_of('/');
    if (cut != std::string::npos) name = name.substr(cut + 1);
    if (name.empty() || name.front() == '.') continue;
    if (!writeWholeFile(folder + name, extra->data, extra->size, error)) return false;
  }
  return true;
}

} // namespace fbxsdk_impl

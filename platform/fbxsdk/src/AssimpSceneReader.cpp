/*
 * Imports a file through assimp and rebuilds the result as FBX scene objects. AssimpSceneReader
 * first reads the file's own records, or a COLLADA file's node graph, and refuses trees that
 * assimp could not finish. It then gets an aiScene, normally from a child process through
 * readInChild and AssimpSceneTransport. SceneBuilder turns that into settings, materials, nodes
 * and meshes, and uses the records for what assimp does not deliver, such as metadata objects.
 * Progress and cancelling run through all stages, with the error text saying which one failed.
 */
#include "AssimpSceneReader.h"

#include "AssimpFileInMemory.h"
#include "AssimpSceneTransport.h"
#include "ColladaNodeGraph.h"
#include "FbxFileObjects.h"
#include "FbxOpaqueAttribute.h"
#include "FbxPropertyTypes.h"
#include "FbxRecordReader.h"
#include "LargeStackCall.h"

#include <fbxsdk/FbxFileTexture.h>
#include <fbxsdk/FbxGlobalSettings.h>
#include <fbxsdk/FbxMesh.h>
#include <fbxsdk/FbxNode.h>
#include <fbxsdk/FbxNull.h>
#include <fbxsdk/FbxObjectMetaData.h>
#include <fbxsdk/FbxScene.h>
#include <fbxsdk/FbxSurfacePhong.h>

#include <qzIsolatedRead/ChildReply.h>
#include <qzIsolatedRead/IsolatedRead.h>

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace fbxsdk_impl {
namespace {

// The percentage assimp's reading takes up: its fraction 0.5 is reported as 40. Materials bring
// the total to 82, the nodes share the next 17, and 100 is reported once the metadata is done.
constexpr float kReadShare = 80.0f;

// The name of the program, beside this library, in which assimp reads.
constexpr char kReaderProgram[] = "fbxsdkReader";

// A file up to this size goes to the reader program with its read, which
// then reads it from memory rather than opening it again; a larger one is
// read there from disk (a request holds at most a megabyte).
constexpr std::size_t kBytesInRequest = std::size_t(256) << 10;

// Hands assimp's coarse progress on: to the reply, where the waiting
// process reads it, or (in process) to the import's progress.
class ProgressBridge : public Assimp::ProgressHandler {
public:
  explicit ProgressBridge(std::function<bool(float)> progress) : mProgress(std::move(progress)) {}
  // Calls the function without testing it, so it must not be empty; both users of readWithAssimp
  // pass a lambda.
  bool Update(float fraction) override { return mProgress(fraction); }

private:
  std::function<bool(float)> mProgress;
};

// The scene assimp reads for us: identical vertices joined, pivots baked,
// no animation. Null, with the importer's error, when it cannot. With the
// file's bytes (not empty) assimp reads them in place of the file, which
// it would otherwise open three times (to ask whether it exists, its size,
// its content).
const aiScene* readWithAssimp(Assimp::Importer& importer, const std::string& path, std::string_view bytes,
                              std::function<bool(float)> progress) {
  // The importer takes ownership of the file system and of the progress handler set below. The
  // bytes are only viewed, so they have to stay alive until ReadFile returns.
  if (!bytes.empty()) importer.SetIOHandler(new AssimpFileInMemory(path, bytes));
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, false);
  importer.SetProgressHandler(new ProgressBridge(std::move(progress)));
  // The scene belongs to the importer and ends with it. Joining vertices is the only step
  // requested, so polygons arrive as they are in the file and are not split into triangles.
  return importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
}

} // namespace

// Defined only by a benchmark program that measures what the child costs
// (and exports it): true there makes assimp read in the calling process,
// where a crash of assimp ends the caller. Nowhere else is it defined, so
// nothing a user sets takes a read out of the child.
extern "C" __attribute__((weak, visibility("default"))) bool qzFbxsdkBenchReadsInProcess();

namespace {

// An undefined weak function has a null address, so the address is tested before the call. One
// import asks twice, in read and in readOnThisThread, and relies on getting the same answer.
bool readsInProcess() { return qzFbxsdkBenchReadsInProcess && qzFbxsdkBenchReadsInProcess(); }

// Maps the subclass text of a file's model to the attribute type, by exact comparison. The three
// bone-like names share eSkeleton. Any other text gives eUnknown, for which fillNode leaves the
// node without an attribute.
FbxNodeAttribute::EType attributeOfModel(const std::string& subclass) {
  static const std::pair<const char*, FbxNodeAttribute::EType> kinds[] = {
      {"Mesh", FbxNodeAttribute::eMesh},
      {"Null", FbxNodeAttribute::eNull},
      {"Camera", FbxNodeAttribute::eCamera},
      {"CameraStereo", FbxNodeAttribute::eCameraStereo},
      {"CameraSwitcher", FbxNodeAttribute::eCameraSwitcher},
      {"Light", FbxNodeAttribute::eLight},
      {"LimbNode", FbxNodeAttribute::eSkeleton},
      {"Limb", FbxNodeAttribute::eSkeleton},
      {"Root", FbxNodeAttribute::eSkeleton},
      {"Marker", FbxNodeAttribute::eMarker},
      {"OpticalMarker", FbxNodeAttribute::eOpticalMarker},
      {"Nurbs", FbxNodeAttribute::eNurbs},
      {"Patch", FbxNodeAttribute::ePatch},
      {"NurbsCurve", FbxNodeAttribute::eNurbsCurve},
      {"TrimNurbsSurface", FbxNodeAttribute::eTrimNurbsSurface},
      {"Boundary", FbxNodeAttribute::eBoundary},
      {"NurbsSurface", FbxNodeAttribute::eNurbsSurface},
      {"Shape", FbxNodeAttribute::eShape},
      {"LodGroup", FbxNodeAttribute::eLODGroup},
      {"SubDiv", FbxNodeAttribute::eSubDiv},
      {"CachedEffect", FbxNodeAttribute::eCachedEffect},
      {"Line", FbxNodeAttribute::eLine}};
  for (const auto& [name, type] : kinds)
    if (subclass == name) return type;
  return FbxNodeAttribute::eUnknown;
}

FbxAMatrix toMatrix(const aiMatrix4x4& m) {
  // assimp: row-major, column vectors; ours stores the transpose.
  FbxAMatrix matrix;
  // The x translation, m[0][3], is stored at row 3, column 0. AssimpColladaWriter's toAssimp is
  // the inverse.
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c) matrix.Set(static_cast<int>(c), static_cast<int>(r), m[r][c]);
  return matrix;
}

// A file name taken from outside input, made safe to create inside one
// folder: letters, digits, '.', '-' and '_' only, never starting with '.'.
std::string safeFileName(const std::string& stored) {
  // Both separators count, whatever system wrote the file: "..\tex\wood 1.png" becomes
  // "wood_1.png". The result can be empty, for instance when the text ends in a separator, and
  // extract has a name ready for that case.
  const std::size_t slash = stored.find_last_of("/\\");
  std::string name = slash == std::string::npos ? stored : stored.substr(slash + 1);
  for (char& c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
  if (!name.empty() && name.front() == '.') name.insert(name.begin(), '_');
  return name.substr(0, 200);
}

// Serves one import. The indices, names and record ids collected by the early steps are what the
// later ones look things up by, so the steps in build cannot be reordered freely.
class SceneBuilder {
public:
  SceneBuilder(FbxScene& scene, const std::string& extractionFolder, const AssimpSceneReader::Progress& progress,
               bool& cancelled)
      : mScene(scene), mFolder(extractionFolder), mProgress(progress), mCancelled(cancelled) {}

  // Builds the scene in order of dependence. Materials need the first mesh of each for its UV
  // names, nodes need the materials, and metadata needs the nodes and meshes already registered
  // under their record ids. `records` may be null. False means either an error or a cancelled
  // import, which the caller tells apart by the flag.
  bool build(const aiScene& source, FbxIOBase::EFileFormat format, const FbxFileObjects* records,
             std::string& error) {
    mSource = &source;
    mRecords = records;
    if (!source.mRootNode) {
      error = "the file holds no node";
      return false;
    }
    readGlobalSettings(format);
    // assimp links cameras and lights to nodes by name only. The names let fillNode recognise such
    // nodes when no record states their type.
    for (unsigned i = 0; i < source.mNumCameras; ++i)
      if (source.mCameras[i]) mCameraNames.insert(source.mCameras[i]->mName.C_Str());
    for (unsigned i = 0; i < source.mNumLights; ++i)
      if (source.mLights[i]) mLightNames.insert(source.mLights[i]->mName.C_Str());
    firstMeshOfMaterials();
    // One entry per source material, null ones included, so that assimp's material index is also
    // the index into mMaterials.
    for (unsigned i = 0; i < source.mNumMaterials; ++i) mMaterials.push_back(makeMaterial(i));
    if (!report(kReadShare + 2.0f)) return false;
    if (!buildNodes(error)) return false;
    if (records) readMetadata(*records);
    return report(100.0f);
  }

private:
  bool report(float percentage) {
    // Cancelling sticks: once the callback has declined it is not asked again, and all later
    // reports return false. Without a callback nothing is reported and the import goes on.
    if (!mCancelled && mProgress && !mProgress(percentage)) mCancelled = true;
    return !mCancelled;
  }

  // An integer (or real) global setting: from the records when there are
  // any, which hold the file's exact values; else from assimp's metadata,
  // which keeps reals as floats.
  template <class T> bool setting(const char* key, T& value) const {
    // When there are records they decide alone: a setting missing there is not looked up in
    // assimp's metadata. In all failing cases `value` is left untouched, so callers can preset a
    // default.
    if (mRecords) {
      const FbxFileProperty* stored = mRecords->globalSetting(key);
      if (!stored || stored->values.empty() || !stored->values.front()->isNumber()) return false;
      // Clamped before the narrowing, which could otherwise turn a huge number into a plausible
      // one: 4294967297 cut to 32 bits is 1, while clamped it is 1000, which the axis check
      // refuses.
      if constexpr (std::is_integral_v<T>)
        value = static_cast<T>(std::clamp<std::int64_t>(stored->values.front()->asInteger(), -1000, 1000));
      else
        value = static_cast<T>(stored->values.front()->asReal());
      return true;
    }
    if (!mSource->mMetaData) return false;
    if constexpr (std::is_integral_v<T>) {
      std::int32_t stored = 0;
      if (!mSource->mMetaData->Get(key, stored)) return false;
      value = static_cast<T>(stored);
    } else {
      // Metadata entries are typed, and Get fails when the requested type differs from the stored
      // one, so both real types are tried.
      double stored = 0;
      float storedFloat = 0;
      if (mSource->mMetaData->Get(key, stored))
        value = static_cast<T>(stored);
      else if (mSource->mMetaData->Get(key, storedFloat))
        value = static_cast<T>(storedFloat);
      else
        return false;
    }
    return true;
  }

  // Sets unit and axes of the scene. COLLADA scenes are marked as metres; for formats other than
  // FBX nothing else changes. The vertices and matrices are not touched here, only the description
  // of the space they are in.
  void readGlobalSettings(FbxIOBase::EFileFormat format) {
    FbxGlobalSettings& settings = mScene.GetGlobalSettings();
    if (format == FbxIOBase::eCollada) settings.SetSystemUnit(FbxSystemUnit::m);
    if (format != FbxIOBase::eFbxBinary && format != FbxIOBase::eFbxAscii) return;
    double unit = 0;
    // Zero, negative, infinite and NaN factors are ignored, and the scene keeps the unit it had.
    if (setting("UnitScaleFactor", unit) && std::isfinite(unit) && unit > 0) settings.SetSystemUnit(FbxSystemUnit(unit));
    // Used for those settings the file leaves out: Y up, Z to the front, X as the third axis, all
    // positive. Without UpAxis the file is taken to state no axes and the scene's own stay.
    int up = 1, upSign = 1, front = 2, frontSign = 1, coord = 0, coordSign = 1;
    if (!setting("UpAxis", up)) return;
    setting("UpAxisSign", upSign);
    setting("FrontAxis", front);
    setting("FrontAxisSign", frontSign);
    setting("CoordAxis", coord);
    setting("CoordAxisSign", coordSign);
    const auto valid = [](int axis) { return axis >= 0 && axis <= 2; };
    // The three must be a permutation of 0, 1 and 2; otherwise they span no space and the
    // determinant below would mean nothing.
    if (!valid(up) || !valid(front) || !valid(coord) || up == front || up == coord || front == coord) return;
    // Of the two axes that are not up, even parity names the first.
    const int first = up == 0 ? 1 : 0;
    // With Y up (1) the remaining axes are X and Z, so front Z (2) is the second and gives odd
    // parity. With X up and Y to the front, the front is the first and gives even.
    const auto parity = front == first ? FbxAxisSystem::eParityEven : FbxAxisSystem::eParityOdd;
    double u[3] = {0, 0, 0}, f[3] = {0, 0, 0}, c[3] = {0, 0, 0};
    u[up] = upSign < 0 ? -1 : 1;
    f[front] = frontSign < 0 ? -1 : 1;
    c[coord] = coordSign < 0 ? -1 : 1;
    // The sign of coord · (up × front) tells the handedness. For X, Y and Z in those roles it is
    // 1, right-handed; flipping the sign of any one axis makes it -1, left-handed.
    const double determinant = c[0] * (u[1] * f[2] - u[2] * f[1]) - c[1] * (u[0] * f[2] - u[2] * f[0]) +
                               c[2] * (u[0] * f[1] - u[1] * f[0]);
    // The enum values count axes from 1 and carry the direction as their sign: Y up is 2, Y down
    // is -2.
    settings.SetAxisSystem(FbxAxisSystem(static_cast<FbxAxisSystem::EUpVector>((up + 1) * (upSign < 0 ? -1 : 1)),
                                         static_cast<FbxAxisSystem::EFrontVector>(parity * (frontSign < 0 ? -1 : 1)),
                                         determinant > 0 ? FbxAxisSystem::eRightHanded : FbxAxisSystem::eLeftHanded));
  }

  // emplace keeps the first mesh seen for each material. makeMaterial asks that mesh for the name
  // of the UV set its textures refer to.
  void firstMeshOfMaterials() {
    for (unsigned i = 0; i < mSource->mNumMeshes; ++i) {
      const aiMesh* mesh = mSource->mMeshes[i];
      if (mesh && mesh->mMaterialIndex < mSource->mNumMaterials) mFirstMesh.emplace(mesh->mMaterialIndex, mesh);
    }
  }

  // The name of UV channel `channel` as meshes name it.
  static std::string uvSetName(const aiMesh* mesh, unsigned channel) {
    // Also names the UV elements in fillMesh, so a texture's UVSet and the element agree. Channels
    // without a name, or without a mesh to ask, become "UVChannel_0", "UVChannel_1" and so on.
    if (mesh && channel < AI_MAX_NUMBER_OF_TEXTURECOORDS && mesh->HasTextureCoordsName(channel))
      return mesh->GetTextureCoordsName(channel)->C_Str();
    return "UVChannel_" + std::to_string(channel);
  }

  // Creates a Phong material for assimp's Phong and Blinn shading and a Lambert one for anything
  // else, including a missing shading key. Returns null for a null source entry.
  FbxSurfaceLambert* makeMaterial(unsigned index) {
    const aiMaterial* source = mSource->mMaterials[index];
    if (!source) return nullptr;
    aiString name;
    source->Get(AI_MATKEY_NAME, name);
    int shading = 0;
    source->Get(AI_MATKEY_SHADING_MODEL, shading);
    const bool phong = shading == aiShadingMode_Phong || shading == aiShadingMode_Blinn;
    FbxSurfaceLambert* material = phong ? static_cast<FbxSurfaceLambert*>(FbxSurfacePhong::Create(&mScene, name.C_Str()))
                                        : FbxSurfaceLambert::Create(&mScene, name.C_Str());
    const auto colour = [&](const char* key, unsigned type, unsigned slot, FbxPropertyT<FbxDouble3>& property) {
      aiColor3D value;
      // A key the file does not have leaves the property at the value the new material came with.
      if (source->Get(key, type, slot, value) == aiReturn_SUCCESS) property.Set(FbxDouble3(value.r, value.g, value.b));
    };
    const auto number = [&](const char* key, unsigned type, unsigned slot, FbxPropertyT<FbxDouble>& property) {
      float value = 0;
      if (source->Get(key, type, slot, value) == aiReturn_SUCCESS) property.Set(double(value));
    };
    colour(AI_MATKEY_COLOR_EMISSIVE, material->Emissive);
    colour(AI_MATKEY_COLOR_AMBIENT, material->Ambient);
    colour(AI_MATKEY_COLOR_DIFFUSE, material->Diffuse);
    float opacity = 1;
    // Opacity is turned into transparency, so 0.75 becomes 0.25. The explicit transparency factor
    // comes second on purpose: where both keys exist it replaces the derived value.
    if (source->Get(AI_MATKEY_OPACITY, opacity) == aiReturn_SUCCESS) material->TransparencyFactor.Set(1.0 - opacity);
    number(AI_MATKEY_TRANSPARENCYFACTOR, material->TransparencyFactor);
    if (auto* withSpecular = FbxCast<FbxSurfacePhong>(material)) {
      colour(AI_MATKEY_COLOR_SPECULAR, withSpecular->Specular);
      number(AI_MATKEY_SHININESS, withSpecular->Shininess);
      number(AI_MATKEY_SHININESS_STRENGTH, withSpecular->SpecularFactor);
    }
    const auto first = mFirstMesh.find(index);
    const aiMesh* user = first == mFirstMesh.end() ? nullptr : first->second;
    for (unsigned slot = 0, count = source->GetTextureCount(aiTextureType_DIFFUSE); slot < count; ++slot) {
      aiString path;
      unsigned uvIndex = 0;
      // Preset to wrap for textures that state no mode. Below, only clamp is told apart; mirrored
      // and decal modes become repeat.
      aiTextureMapMode modes[2] = {aiTextureMapMode_Wrap, aiTextureMapMode_Wrap};
      if (source->GetTexture(aiTextureType_DIFFUSE, slot, &path, nullptr, &uvIndex, nullptr, nullptr, modes) !=
          aiReturn_SUCCESS)
        continue;
      // The object's name is the cleaned last part of the path. The relative file name further
      // down keeps the path as the file stored it, while the file name may point to an extracted
      // copy.
      FbxFileTexture* texture = FbxFileTexture::Create(&mScene, safeFileName(path.C_Str()).c_str());
      texture->SetFileName(textureFile(path.C_Str()).c_str());
      texture->SetRelativeFileName(path.C_Str());
      texture->UVSet.Set(FbxString(uvSetName(user, uvIndex)));
      texture->SetWrapMode(modes[0] == aiTextureMapMode_Clamp ? FbxTexture::eClamp : FbxTexture::eRepeat,
                           modes[1] == aiTextureMapMode_Clamp ? FbxTexture::eClamp : FbxTexture::eRepeat);
      aiUVTransform transform;
      if (source->Get(AI_MATKEY_UVTRANSFORM(aiTextureType_DIFFUSE, slot), transform) == aiReturn_SUCCESS) {
        texture->SetTranslation(transform.mTranslation.x, transform.mTranslation.y);
        texture->SetScale(transform.mScaling.x, transform.mScaling.y);
        // assimp gives the rotation in radians, the texture takes degrees: pi / 2 becomes 90.
        texture->SetRotation(0.0, 0.0, transform.mRotation * 180.0 / std::numbers::pi);
      }
      material->Diffuse.ConnectSrcObject(texture);
    }
    return material;
  }

  // The file a texture path names: an embedded medium is written into the
  // extraction folder when there is one.
  std::string textureFile(const char* path) {
    // Finds embedded media both by "*n" references and by file name. Null means that the path
    // names an ordinary file, which is passed on unchanged.
    const aiTexture* embedded = mSource->GetEmbeddedTexture(path);
    if (!embedded) return path;
    // Several materials may use the same medium; it is written once and they all get the same
    // path.
    const auto known = mExtracted.find(embedded);
    if (known != mExtracted.end()) return known->second;
    // Used when there is no folder or the medium could not be written: the name stored with it or,
    // without one, the path the material gave.
    const std::string fallback = embedded->mFilename.length > 0 ? embedded->mFilename.C_Str() : path;
    std::string written = mFolder.empty() ? std::string() : extract(*embedded);
    const std::string result = written.empty() ? fallback : written;
    // The fallback is remembered too, so a failed extraction is not repeated for each texture that
    // uses the medium.
    mExtracted.emplace(embedded, result);
    return result;
  }

  std::string extract(const aiTexture& texture) {
    // Only compressed media (image files) are kept as files.
    if (texture.mHeight != 0 || !texture.pcData || texture.mWidth == 0) return std::string();
    // The stored name comes from the file being read, so only its cleaned last part is used to
    // build a path in the folder.
    std::string name = safeFileName(texture.mFilename.C_Str());
    if (name.empty() || name.find('.') == std::string::npos) {
      // The hint is a fixed array that may be filled without a closing zero, hence the bounded
      // length. "wood" with hint "png" becomes "wood.png"; with no name at all the first medium
      // becomes "texture_0.png".
      std::string hint(texture.achFormatHint, strnlen(texture.achFormatHint, sizeof(texture.achFormatHint)));
      hint = safeFileName(hint);
      name = (name.empty() ? "texture_" + std::to_string(mExtracted.size()) : name) + (hint.empty() ? "" : "." + hint);
    }
    const std::size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    // Existing files are not overwritten: O_EXCL makes open fail if the name is taken, and the
    // next attempt adds a number, so "wood.png" is followed by "wood_1.png", up to "wood_999.png".
    // Any other failure to create ends the attempts at once, because another number would not
    // help.
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const std::string path =
          mFolder + "/" + (attempt == 0 ? name : stem + "_" + std::to_string(attempt) + extension);
      const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (file < 0 && errno == EEXIST) continue;
      if (file < 0) return std::string();
      const char* bytes = reinterpret_cast<const char*>(texture.pcData);
      std::size_t done = 0;
      // For compressed media mWidth is the size in bytes, not a width in pixels.
      while (done < texture.mWidth) {
        const ssize_t written = ::write(file, bytes + done, texture.mWidth - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
      }
      const bool closed = ::close(file) == 0;
      // A file that is incomplete, or whose close reported an error, is removed again, so the
      // scene does not refer to a truncated image.
      if (done != texture.mWidth || !closed) {
        ::unlink(path.c_str());
        return std::string();
      }
      return path;
    }
    return std::string();
  }

  // One step of the walk still to do. The target node already hangs in the scene; its transform,
  // attribute and children are what is missing.
  struct Pending {
    const aiNode* source;
    FbxNode* target;
    // The node's model in the file's records; 0 for the root, -1 when unknown.
    std::int64_t model;
  };

  // Walks assimp's tree depth first with a list of its own instead of recursion, because this runs
  // on the caller's thread with its ordinary stack. Each node is filled before its children are
  // created, and a false return means an error or a cancelled import.
  bool buildNodes(std::string& error) {
    std::vector<Pending> pending;
    FbxNode* root = mScene.GetRootNode();
    const aiNode* sourceRoot = mSource->mRootNode;
    root->SetName(sourceRoot->mName.C_Str());
    // With records the root stands for id 0, to which the file connects its top-level models.
    // Without records -1 is passed down the whole tree and childModels finds nothing to match.
    pending.push_back({sourceRoot, root, mRecords ? 0 : -1});
    std::unordered_set<const aiNode*> seen;
    std::size_t done = 0;
    float reported = kReadShare + 2.0f;
    while (!pending.empty()) {
      const Pending item = pending.back();
      pending.pop_back();
      // assimp's tree is a tree, but a damaged file must not make it loop.
      if (!seen.insert(item.source).second) continue;
      if (!fillNode(item, error)) return false;
      const std::vector<std::int64_t> models = childModels(item);
      std::vector<Pending> children;
      for (unsigned i = 0; i < item.source->mNumChildren; ++i) {
        const aiNode* child = item.source->mChildren[i];
        // Checked before creating the node, so a child that was already visited leaves no empty
        // second node in the scene.
        if (!child || seen.count(child)) continue;
        FbxNode* node = FbxNode::Create(&mScene, child->mName.C_Str());
        item.target->AddChild(node);
        // models is indexed by the child's place in assimp's array, so children skipped above do
        // not shift the others.
        children.push_back({child, node, models[i]});
      }
      // Appended in reverse because the list is taken from its end: children A, B, C go in as C,
      // B, A, and A is filled first.
      pending.insert(pending.end(), children.rbegin(), children.rend());
      ++done;
      // The total is not known in advance, so nodes done are set against nodes found: 1 done and 3
      // waiting gives 82 + 17 / 4 = 86.25. The end of the walk is 99.
      const float percentage =
          kReadShare + 2.0f + 17.0f * static_cast<float>(done) / static_cast<float>(done + pending.size());
      // The estimate drops when a node with many children turns up. Reporting only a rise of at
      // least one point keeps the shown value from going back and limits the calls.
      if (percentage >= reported + 1.0f) {
        reported = percentage;
        if (!report(percentage)) return false;
      }
    }
    return true;
  }

  // The file models of a node's children, matched in order by name: each
  // child takes the first model of its name after the one matched before
  // (assimp converts models in connection order), looked up by name so that
  // wide nodes with renamed children stay linear.
  std::vector<std::int64_t> childModels(const Pending& item) const {
    // -1 for each child until a match is found. It is passed on, so the descendants of an
    // unmatched node stay unmatched too.
    std::vector<std::int64_t> models(item.source->mNumChildren, -1);
    if (!mRecords || item.model < 0) return models;
    const std::vector<const FbxFileObject*> candidates = mRecords->sources(item.model, "Model");
    std::unordered_map<std::string, std::vector<std::size_t>> byName;
    // Positions are added in rising order, which the binary search below depends on.
    for (std::size_t k = 0; k < candidates.size(); ++k) byName[candidates[k]->name].push_back(k);
    std::size_t next = 0;
    for (unsigned i = 0; i < item.source->mNumChildren; ++i) {
      const aiNode* child = item.source->mChildren[i];
      if (!child) continue;
      const auto named = byName.find(child->mName.C_Str());
      if (named == byName.end()) continue;
      const auto& positions = named->second;
      // Looks for the first position not before `next`. With models A, B, A and children A, A, B,
      // the first two take positions 0 and 2; B would need position 1, which lies behind, and
      // stays unmatched.
      const auto at = std::lower_bound(positions.begin(), positions.end(), next);
      if (at == positions.end()) continue;
      models[i] = candidates[*at]->id;
      next = *at + 1;
    }
    return models;
  }

  // Sets the transform, then finds the attribute: a mesh if assimp has one for the node, else a
  // type taken from the model's record or from the camera and light names.
  bool fillNode(const Pending& item, std::string& error) {
    const aiNode& source = *item.source;
    FbxNode& node = *item.target;
    node.SetLocalTransform(toMatrix(source.mTransformation));
    // Positive ids come only from childModels, which takes them from the records, so mRecords is
    // not null here.
    const FbxFileObject* model = item.model > 0 ? mRecords->find(item.model) : nullptr;
    if (model) {
      // emplace keeps the first node if a model should turn up twice. readMetadata finds the
      // target of a connection through this map.
      mNodeOfModel.emplace(model->id, &node);
      for (const char* name : {"Show", "Visibility"})
        if (const FbxFileProperty* stored = model->property(name)) {
          FbxProperty property = node.FindProperty(name);
          assignFileValues(property, stored->values);
        }
    }
    // Keeps indices that lie in range and name a mesh whose arrays are present wherever its counts
    // are not zero. fillMesh reads the arrays without testing this again.
    std::vector<unsigned> meshes;
    for (unsigned i = 0; i < source.mNumMeshes; ++i)
      if (const aiMesh* mesh = source.mMeshes[i] < mSource->mNumMeshes ? mSource->mMeshes[source.mMeshes[i]] : nullptr;
          mesh && (mesh->mVertices || mesh->mNumVertices == 0) && (mesh->mFaces || mesh->mNumFaces == 0))
        meshes.push_back(source.mMeshes[i]);
    if (!meshes.empty()) {
      FbxMesh* mesh = nullptr;
      std::vector<unsigned> slots;
      if (!meshOf(meshes, source.mName.C_Str(), mesh, slots, error)) return false;
      node.SetNodeAttribute(mesh);
      for (unsigned material : slots)
        if (material < mMaterials.size() && mMaterials[material]) node.AddMaterial(mMaterials[material]);
      // assimp may split one geometry into several meshes, which are one FbxMesh again here, so
      // all geometry ids of the model lead to that mesh.
      if (model)
        for (const FbxFileObject* geometry : mRecords->sources(model->id, "Geometry")) mMeshOfGeometry.emplace(geometry->id, mesh);
      return true;
    }
    FbxNodeAttribute::EType type = FbxNodeAttribute::eNull;
    if (model)
      type = attributeOfModel(model->subclass);
    else if (mCameraNames.count(source.mName.C_Str()))
      type = FbxNodeAttribute::eCamera;
    else if (mLightNames.count(source.mName.C_Str()))
      type = FbxNodeAttribute::eLight;
    // The root stays without an attribute, and so does a model recorded as a mesh for which no
    // usable mesh arrived, or one of unknown kind.
    if (&node == mScene.GetRootNode() || type == FbxNodeAttribute::eMesh || type == FbxNodeAttribute::eUnknown) return true;
    if (type == FbxNodeAttribute::eNull) {
      node.SetNodeAttribute(FbxNull::Create(&mScene, source.mName.C_Str()));
      return true;
    }
    // For cameras, lights, bones and the other kinds only the type and the name are kept; none of
    // their own data is read here.
    FbxOpaqueAttribute* attribute = FbxOpaqueAttribute::Create(&mScene, source.mName.C_Str());
    attribute->setAttributeType(type);
    node.SetNodeAttribute(attribute);
    return true;
  }

  // The one FbxMesh of a node's meshes, made on first use; `slots` gets
  // the node's materials in slot order.
  bool meshOf(const std::vector<unsigned>& meshes, const char* nodeName, FbxMesh*& result,
              std::vector<unsigned>& slots, std::string& error) {
    // The slots are worked out before the cache is asked, because a node sharing a cached mesh
    // still has to get its materials. Meshes with materials 5, 2, 5 give slots {5, 2}, with 5 at
    // slot 0 and 2 at slot 1.
    slots.clear();
    std::map<unsigned, int> slotOf;
    for (unsigned index : meshes) {
      const unsigned material = mSource->mMeshes[index]->mMaterialIndex;
      if (material < mSource->mNumMaterials && !slotOf.count(material)) {
        slotOf.emplace(material, static_cast<int>(slots.size()));
        slots.push_back(material);
      }
    }
    // The key is the exact list of mesh indices: nodes with the same list share one FbxMesh, while
    // the same indices in another order make another one.
    const auto cached = mMeshes.find(meshes);
    if (cached != mMeshes.end()) {
      result = cached->second;
      return true;
    }
    // Summed in 64 bits, because the control points are counted with int. Passing this check is
    // what lets fillMesh add up the same counts as int without overflow.
    std::uint64_t vertexTotal = 0;
    for (unsigned index : meshes) vertexTotal += mSource->mMeshes[index]->mNumVertices;
    if (vertexTotal > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      error = std::string("node ") + nodeName + " has more vertices than a mesh can hold";
      return false;
    }
    const aiMesh& first = *mSource->mMeshes[meshes.front()];
    // A mesh without a name of its own is called after the first node that uses it.
    result = FbxMesh::Create(&mScene, first.mName.length > 0 ? first.mName.C_Str() : nodeName);
    if (!result) {
      error = "a mesh could not be created";
      return false;
    }
    fillMesh(*result, meshes, slotOf);
    mMeshes.emplace(meshes, result);
    return true;
  }

  // Joins the parts into one mesh. The vertices of all parts become control points one after the
  // other, each layer element gets exactly one entry per control point, and the material of a part
  // survives as the slot of its polygons.
  void fillMesh(FbxMesh& mesh, const std::vector<unsigned>& meshes, const std::map<unsigned, int>& slotOf) {
    bool normals = false, tangents = false;
    unsigned channels = 0;
    // An element is made if at least one part has it. Channels count up to the highest one in use,
    // so a mesh that has only channel 1 still gets elements for 0 and 1.
    for (unsigned index : meshes) {
      const aiMesh& part = *mSource->mMeshes[index];
      normals = normals || part.HasNormals();
      tangents = tangents || part.HasTangentsAndBitangents();
      for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c)
        if (part.HasTextureCoords(c)) channels = std::max(channels, c + 1);
    }
    FbxLayerElementNormal* normalElement = nullptr;
    FbxLayerElementTangent* tangentElement = nullptr;
    FbxLayerElementBinormal* binormalElement = nullptr;
    std::vector<FbxLayerElementUV*> uvElements;
    mesh.CreateLayer();
    FbxLayer* layer0 = mesh.GetLayer(0);
    // Entry n of the direct array belongs to control point n, without an index array. This holds
    // only as long as the vertex loop below adds one entry per vertex, also for parts that lack
    // the data.
    const auto byPoint = [](FbxLayerElement* element) {
      element->SetMappingMode(FbxLayerElement::eByControlPoint);
      element->SetReferenceMode(FbxLayerElement::eDirect);
    };
    if (normals) {
      normalElement = FbxLayerElementNormal::Create(&mesh, "");
      byPoint(normalElement);
      layer0->SetNormals(normalElement);
    }
    if (tangents) {
      tangentElement = FbxLayerElementTangent::Create(&mesh, "");
      binormalElement = FbxLayerElementBinormal::Create(&mesh, "");
      byPoint(tangentElement);
      byPoint(binormalElement);
      layer0->SetTangents(tangentElement);
      layer0->SetBinormals(binormalElement);
    }
    for (unsigned c = 0; c < channels; ++c) {
      // Looks for a part that has the channel, preferring one that also names it. For a gap in the
      // channels it stays null, and uvSetName falls back to the number.
      const aiMesh* named = nullptr;
      for (unsigned index : meshes)
        if (mSource->mMeshes[index]->HasTextureCoords(c) && (!named || !named->HasTextureCoordsName(c)))
          named = mSource->mMeshes[index];
      FbxLayerElementUV* uvs = FbxLayerElementUV::Create(&mesh, uvSetName(named, c).c_str());
      byPoint(uvs);
      while (mesh.GetLayerCount() <= static_cast<int>(c)) mesh.CreateLayer();
      // UV channel c lives in layer c, so layers are added until that one exists. Layer 0, made
      // above, also holds the normals and tangents.
      mesh.GetLayer(static_cast<int>(c))->SetUVs(uvs, FbxLayerElement::eTextureDiffuse);
      uvElements.push_back(uvs);
    }
    FbxLayerElementMaterial* materials = mesh.CreateElementMaterial();
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // With at most one slot a single index 0 stands for the whole mesh; with more, each polygon
    // states its own.
    const bool perPolygon = slotOf.size() > 1;
    materials->SetMappingMode(perPolygon ? FbxLayerElement::eByPolygon : FbxLayerElement::eAllSame);
    if (!perPolygon) materials->GetIndexArray().Add(0);

    int total = 0;
    for (unsigned index : meshes) total += static_cast<int>(mSource->mMeshes[index]->mNumVertices);
    mesh.InitControlPoints(total);
    FbxVector4* points = mesh.GetControlPoints();
    int base = 0;
    for (unsigned index : meshes) {
      const aiMesh& part = *mSource->mMeshes[index];
      const auto slot = slotOf.find(part.mMaterialIndex);
      // A part whose material index lies outside assimp's list has no slot of its own and takes
      // the first.
      const int material = slot == slotOf.end() ? 0 : slot->second;
      for (unsigned v = 0; v < part.mNumVertices; ++v) {
        const aiVector3D& p = part.mVertices[v];
        points[base + static_cast<int>(v)] = FbxVector4(p.x, p.y, p.z, 1.0);
        // The test is for the element, not the part: a part without normals adds zeros, so that
        // entries and control points stay in step. Tangents and UVs below follow the same rule.
        if (normalElement) {
          const aiVector3D n = part.HasNormals() ? part.mNormals[v] : aiVector3D();
          normalElement->GetDirectArray().Add(FbxVector4(n.x, n.y, n.z, 0.0));
        }
        if (tangentElement) {
          const bool has = part.HasTangentsAndBitangents();
          const aiVector3D t = has ? part.mTangents[v] : aiVector3D(), b = has ? part.mBitangents[v] : aiVector3D();
          tangentElement->GetDirectArray().Add(FbxVector4(t.x, t.y, t.z, 0.0));
          binormalElement->GetDirectArray().Add(FbxVector4(b.x, b.y, b.z, 0.0));
        }
        for (unsigned c = 0; c < channels; ++c) {
          const aiVector3D uv = part.HasTextureCoords(c) ? part.mTextureCoords[c][v] : aiVector3D();
          uvElements[c]->GetDirectArray().Add(FbxVector2(uv.x, uv.y));
        }
      }
      for (unsigned f = 0; f < part.mNumFaces; ++f) {
        const aiFace& face = part.mFaces[f];
        // A face with an index beyond its part's vertices, with no index array, or with no corner
        // at all is dropped whole. Tested before BeginPolygon, so no half-built polygon is left in
        // the mesh.
        bool inside = face.mIndices != nullptr || face.mNumIndices == 0;
        for (unsigned k = 0; k < face.mNumIndices && inside; ++k) inside = face.mIndices[k] < part.mNumVertices;
        if (!inside || face.mNumIndices == 0) continue;
        mesh.BeginPolygon(perPolygon ? material : -1);
        // Face indices count within their part. After a part of 4 vertices, index 1 of the next
        // part is control point 5.
        for (unsigned k = 0; k < face.mNumIndices; ++k) mesh.AddPolygon(base + static_cast<int>(face.mIndices[k]));
        mesh.EndPolygon();
      }
      // Only after the faces, which still need the start of their own part.
      base += static_cast<int>(part.mNumVertices);
    }
  }

  // Works in two passes: first all metadata objects are created, then the connections that start
  // from one of them are followed, since a connection can name any object in the file.
  void readMetadata(const FbxFileObjects& records) {
    std::unordered_map<std::int64_t, FbxObjectMetaData*> made;
    for (const FbxFileObject& object : records.objects()) {
      if (object.kind != "ObjectMetaData") continue;
      FbxObjectMetaData* metadata = FbxObjectMetaData::Create(&mScene, object.name.c_str());
      for (const FbxFileProperty& stored : object.properties) {
        const FbxDataType type = dataTypeOfFileProperty(stored.type, stored.values);
        // A stored type with no matching data type is left out; the other properties of the object
        // are still read.
        if (!type.Valid()) continue;
        FbxProperty property = FbxProperty::Create(metadata, type, stored.name.c_str(), stored.label.c_str(), false);
        property.ModifyFlag(FbxProperty::eAnimatable, stored.flags.find('A') != std::string::npos);
        assignFileValues(property, stored.values);
      }
      made.emplace(object.id, metadata);
    }
    for (const FbxFileConnection& connection : records.connections()) {
      const auto source = made.find(connection.source);
      if (source == made.end()) continue;
      FbxObject* destination = nullptr;
      // Id 0 is the scene's root. Other targets are looked up among the nodes and then the meshes;
      // a connection to anything else is passed over.
      if (connection.destination == 0) {
        destination = mScene.GetRootNode();
      } else if (const auto node = mNodeOfModel.find(connection.destination); node != mNodeOfModel.end()) {
        destination = node->second;
      } else if (const auto mesh = mMeshOfGeometry.find(connection.destination); mesh != mMeshOfGeometry.end()) {
        destination = mesh->second;
      }
      if (!destination) continue;
      // "OP" connects an object to a property of the target, and is dropped if the target has no
      // property of that name. Other kinds connect to the object itself.
      if (connection.kind == "OP") {
        FbxProperty property = destination->FindProperty(connection.property.c_str());
        if (property.IsValid()) property.ConnectSrcObject(source->second);
      } else {
        destination->ConnectSrcObject(source->second);
      }
    }
  }

  FbxScene& mScene;
  // This and the next two refer to members and arguments of the AssimpSceneReader call that made
  // the builder, so the builder must not outlive that call.
  const std::string& mFolder;
  const AssimpSceneReader::Progress& mProgress;
  bool& mCancelled;
  const aiScene* mSource = nullptr;
  const FbxFileObjects* mRecords = nullptr;
  // May hold null entries. The objects belong to the scene, as do the nodes and meshes in the maps
  // below.
  std::vector<FbxSurfaceLambert*> mMaterials;
  std::unordered_map<unsigned, const aiMesh*> mFirstMesh;
  std::unordered_set<std::string> mCameraNames;
  std::unordered_set<std::string> mLightNames;
  std::map<std::vector<unsigned>, FbxMesh*> mMeshes;
  std::unordered_map<const aiTexture*, std::string> mExtracted;
  std::unordered_map<std::int64_t, FbxNode*> mNodeOfModel;
  std::unordered_map<std::int64_t, FbxMesh*> mMeshOfGeometry;
};

} // namespace

AssimpSceneReader::AssimpSceneReader(FbxScene& scene, std::string extractionFolder, Progress progress)
    : mScene(scene), mExtractionFolder(std::move(extractionFolder)), mProgress(std::move(progress)) {}

// Runs the import on this thread when a child does the reading, and on a large stack otherwise.
// Both ways end in readOnThisThread, with the same meaning of the results.
bool AssimpSceneReader::read(const std::string& path, FbxIOBase::EFileFormat format, std::string_view bytes,
                             std::string& error, bool& cancelled) {
  cancelled = false;
  // assimp reads (and frees) node trees recursively, about a kilobyte of
  // stack per level: an import in this process runs on a large stack. What
  // this side does of a read in the child (the records, the answer's scene,
  // the build, the free) goes without recursion, on the caller's thread.
  if (!readsInProcess()) return readOnThisThread(path, format, bytes, error, cancelled);
  // Stays false when the large stack could not be had; `error` then comes from runWithLargeStack.
  bool built = false;
  if (!runWithLargeStack([&] { built = readOnThisThread(path, format, bytes, error, cancelled); }, error))
    return false;
  return built;
}

// Checks the file's structure, has assimp read it, in a child or here, and builds the scene from
// the result. The checks come first because a loop has to be found before assimp follows it.
bool AssimpSceneReader::readOnThisThread(const std::string& path, FbxIOBase::EFileFormat format,
                                         std::string_view bytes, std::string& error, bool& cancelled) {
  FbxRecordDocument document;
  FbxFileObjects records;
  bool haveRecords = false;
  if (format == FbxIOBase::eFbxBinary || format == FbxIOBase::eFbxAscii) {
    FbxRecordReader::Options options;
    // Geometry comes from assimp, so the large arrays in the records are not needed and decoding
    // them would only cost time.
    options.decodeArrays = false;
    // What the metadata, the node visibility and the loop check read.
    options.topLevel = {"GlobalSettings", "Objects", "Connections"};
    // Of the objects, only models (Show, Visibility) and metadata objects
    // are read for their properties; the others count by their id and kind.
    options.objectContent = {"Model", "ObjectMetaData"};
    std::string recordError;
    // Without the records only the metadata objects and node visibility are
    // missing (assimp reads the rest), so the import goes on.
    if (FbxRecordReader::read(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), document,
                              recordError, options)) {
      records.read(document);
      haveRecords = true;
    }
    // assimp follows every parent connection of a model (and every node a
    // COLLADA node instances, below) recursively: a loop would never end,
    // and models with several parents multiply.
    std::string problem;
    if (haveRecords && !records.checkModelTree(problem)) {
      error = path + ": " + problem;
      return false;
    }
  }
  if (format == FbxIOBase::eCollada) {
    std::string problem;
    // Works on the bytes directly, since a COLLADA file has no FBX records to check.
    if (!ColladaNodeGraph::isLoopFree(bytes, problem)) {
      error = path + ": " + problem;
      return false;
    }
  }
  if (readsInProcess()) {
    Assimp::Importer importer;
    bool going = true;
    const aiScene* source = readWithAssimp(importer, path, bytes, [&](float fraction) {
      // Once the callback has declined, `going` stays false and the callback is not called again,
      // even if assimp goes on reading for a while.
      return going = going && (!mProgress || mProgress(fraction * kReadShare));
    });
    // Asked before the null test: a read stopped on request may leave no scene either, and should
    // be reported as cancelled rather than as a broken file.
    if (!going) {
      cancelled = true;
      error = "import cancelled";
      return false;
    }
    if (!source) {
      error = "cannot read " + path + ": " + importer.GetErrorString();
      return false;
    }
    // Has to happen inside this block, because the importer owns the scene and frees it at the
    // end.
    return build(*source, format, haveRecords ? &records : nullptr, error, cancelled);
  }
  // assimp crashes on some damaged files: it reads in a child process, and
  // what it read comes back as a scene of our own making.
  std::vector<std::string> arguments{path};
  // The limit itself still counts: 262144 bytes are sent along, 262145 are not. Empty content is
  // not sent either, and readInChild then sees one argument and opens the path.
  if (!bytes.empty() && bytes.size() <= kBytesInRequest) arguments.emplace_back(bytes);
  const qz::isolated::IsolatedRead::Result read =
      qz::isolated::IsolatedRead::run(kReaderProgram, arguments, path,
                                      [this](float fraction) { return !mProgress || mProgress(fraction * kReadShare); });
  if (read.cancelled) {
    cancelled = true;
    error = "import cancelled";
    return false;
  }
  // No answer arrived, for example because the child ended early. A failure that assimp itself
  // reports does arrive as an answer, written by writeFailure, and shows up when the reply is
  // decoded below.
  if (!read.read) {
    error = "cannot read " + path + ": " + read.error;
    return false;
  }
  std::string problem;
  std::unique_ptr<aiScene> source = AssimpSceneTransport::read(read.reply, problem);
  if (!source) {
    error = "cannot read " + path + ": " + problem;
    return false;
  }
  // The result is held back so that the scene is freed in the same way whether building succeeded
  // or not.
  const bool built = build(*source, format, haveRecords ? &records : nullptr, error, cancelled);
  // Not left to the unique_ptr: aiNode's destructor deletes its children recursively, and a deep
  // tree could overrun this thread's ordinary stack.
  AssimpSceneTransport::free(std::move(source));
  return built;
}

bool AssimpSceneReader::build(const aiScene& source, FbxIOBase::EFileFormat format, const FbxFileObjects* records,
                              std::string& error, bool& cancelled) {
  SceneBuilder builder(mScene, mExtractionFolder, mProgress, cancelled);
  const bool built = builder.build(source, format, records, error);
  // Cancelling leaves the builder's error unset, so the text is supplied here. It also counts when
  // the last report, at 100 percent, is the one declined.
  if (cancelled) error = "import cancelled";
  return built && !cancelled;
}

// The child's side of a read: takes the arguments put together in readOnThisThread, has assimp
// read, and answers with the encoded scene or with the importer's error text. An argument count
// other than one or two is refused.
bool AssimpSceneReader::readInChild(const std::vector<std::string>& arguments, qz::isolated::ChildReply& reply) {
  // The path, and the file's bytes when the caller sent them.
  if (arguments.empty() || arguments.size() > 2) return false;
  // The reader program runs this on its large stack (FbxsdkReaderMain.cpp).
  // Each read has an importer of its own, made while the worker waited for
  // the read (after the last answer) rather than while the caller waits
  // for this one, and freed once the caller has the answer, not before:
  // freeing a large scene would only keep the caller waiting.
  static std::unique_ptr<Assimp::Importer> sNext;
  // The importer is held as a plain pointer, since the callback registered next deletes it. It
  // owns the scene, so it has to last until the answer has been written.
  Assimp::Importer* importer = sNext ? sNext.release() : new Assimp::Importer();
  reply.afterAnswer([importer] {
    delete importer;
    sNext = std::make_unique<Assimp::Importer>();
  });
  // A view into `arguments`, which stays alive for the whole call and so for the whole read.
  const std::string_view bytes = arguments.size() == 2 ? std::string_view(arguments[1]) : std::string_view();
  const aiScene* scene = readWithAssimp(*importer, arguments.front(), bytes, [&reply](float fraction) {
    reply.progress(fraction);
    // The child does not decide about cancelling; it only reports, and the waiting process judges
    // by its own callback.
    return true;
  });
  // A null scene is answered too, so the caller learns assimp's reason instead of just missing a
  // reply.
  return reply.answer(scene ? AssimpSceneTransport::write(*scene)
                            : AssimpSceneTransport::writeFailure(importer->GetErrorString()));
}

} // namespace fbxsdk_impl

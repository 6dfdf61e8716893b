// The OBJ driver object and its writer. The writer numbers the vertices a
// mesh's indices use through a bit set with one prefix count per 64-bit
// word: the compact number of vertex i is the count of used vertices below
// it, one table read and one population count away.
#include <qzSceneGraph/qzObjMeshDriver.h>

#include "qzObjLoad.h"

#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzGenericGeometry.h>
#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMaterialObject.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iostream>
#include <locale>
#include <memory>

namespace qz {

qzObjMeshDriver::qzObjMeshDriver() {
  // The save picks a material's texture coordinate channel by these numbers: the highest wins, and
  // a type missing from the table never decides the channel.
  mLoadExtensions.insert("obj");
  mSaveExtensions.insert("obj");
  mTexTypePriority = {{qzTexture::DIFFUSE, 10},        {qzTexture::BUMP, 9},
                      {qzTexture::OPACITY, 8},         {qzTexture::SELF_ILLUM, 7},
                      {qzTexture::SPECULAR, 6},        {qzTexture::SPECULAR_LEVEL, 5},
                      {qzTexture::REFLECTION, 4}};
  mDefaultMaterial = new qzMaterialState();
  mDefaultMaterial->SetName("default_obj_material");
  mDefaultMaterial->setDiffuse(Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
  mUtf8TempFolder = qzDirUtils::GetTempFolderUtf8();
}

qzObjMeshDriver::~qzObjMeshDriver() = default;

void qzObjMeshDriver::setDefaultMaterial(qzMaterialState* material) {
  // Null is ignored, so the pointer set in the constructor is never replaced by null; the name
  // functions below and the save dereference it without a test.
  if (material) mDefaultMaterial = material;
}

// This renames the material object itself, so one handed in through setDefaultMaterial changes its
// name for its other holders too.
void qzObjMeshDriver::setDefaultUtf8MaterialName(const std::string& name) { mDefaultMaterial->SetName(name); }

std::string qzObjMeshDriver::getDefaultUtf8MaterialName() const { return mDefaultMaterial->GetName(); }

void qzObjMeshDriver::setNbMaxPagesInMemory(std::uint64_t attributePages, std::uint64_t groupPages) {
  // A count of 0 is raised to 1, so the getter may return more than was asked for.
  mAttributeMaxPages = std::max<std::uint64_t>(attributePages, 1);
  mGroupMaxPages = std::max<std::uint64_t>(groupPages, 1);
}

void qzObjMeshDriver::getNbMaxPagesInMemory(std::uint64_t& attributePages, std::uint64_t& groupPages) const {
  attributePages = mAttributeMaxPages;
  groupPages = mGroupMaxPages;
}

// Turns a path found in a file into one that can be opened: "tex\wood.png" with folder "/models"
// gives "/models/tex/wood.png", while "C:\tex\a.png" becomes "C:/tex/a.png" and ignores the
// folder. The drive test comes before the relative test, so the result for such a path does not
// depend on how the platform judges it.
std::string qzObjMeshDriver::GetCanonicalName(const std::string& path, const std::string& folder) {
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  // Files made on Windows name drives ("C:/...") and shares ("//server/...").
  const bool drive = slashed.size() >= 3 && std::isalpha(static_cast<unsigned char>(slashed[0])) &&
                     slashed[1] == ':' && slashed[2] == '/';
  if (drive || !qzDirUtils::IsPathRelativeUtf8(slashed)) return slashed;
  return folder.empty() ? slashed : folder + "/" + slashed;
}

// Returns a name not yet in used and records it there: three calls with "wood" give "wood",
// "wood_0" and "wood_1". The insertion is itself the test, so the caller must pass the same set
// for all names that may not collide. An empty name is first tried as "material".
std::string qzObjMeshDriver::GetUniqueName(const std::string& name, std::set<std::string>& used) {
  const std::string candidate = name.empty() ? std::string("material") : name;
  if (used.insert(candidate).second) return candidate;
  for (std::uint64_t i = 0;; ++i) {
    std::string numbered = name + "_" + std::to_string(i);
    if (used.insert(numbered).second) return numbered;
  }
}

// Reading from a device is not supported: the call fails and leaves the arguments untouched. The
// overload that takes a path does the loading.
bool qzObjMeshDriver::loadMeshes(tObjects&, qzIoDevice&, qzProgressNotifierInterface*,
                                 const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>&) const {
  return false;
}

bool qzObjMeshDriver::loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                                 const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>& images) const {
  // Messages of an earlier call are dropped first, so those found afterwards belong to this load.
  // The load's working state lives in a local object and ends with the call.
  clearErrorMessages();
  qzObjLoad load(*this, images);
  return load.run(out, path, notifier);
}

bool qzObjMeshDriver::saveMeshes(const tObjects&, qzIoDevice&, qzProgressNotifierInterface*,
                                 const qzVariant::qzVariantMapImpl&, bool) const {
  return false;
}

// ------------------------------------------------------------------ save

namespace {

// What a mesh needs to know of its written material: the name that newmtl and usemtl must share,
// and the texture channel chosen for it. Channels count from 1 and -1 means none, while the vertex
// buffer's sets count from 0, so channel 1 is set 0.
struct TexMatInfo {
  std::string mMaterialName;
  std::int32_t mTexCoordChannel = -1;
};

// The keyword includes its closing blank, so the file name can follow directly. Null means the
// type has no statement here; the caller reports the texture and leaves it out.
const char* textureKeyword(std::int32_t type) {
  switch (type) {
  case qzTexture::DIFFUSE: return "map_Kd ";
  case qzTexture::SELF_ILLUM: return "map_Ke ";
  case qzTexture::SPECULAR: return "map_Ks ";
  case qzTexture::SPECULAR_LEVEL: return "map_Ns ";
  case qzTexture::BUMP: return "map_bump ";
  case qzTexture::REFLECTION: return "refl -type sphere ";
  case qzTexture::OPACITY: return "map_d ";
  default: return nullptr;
  }
}

// A blank, a line end or any control character in a name would start a new
// statement or cut the name when the file is read back.
std::string safeName(const std::string& name) {
  // Different names can come out equal, as "a b" and "a_b" do, so callers make the name unique
  // after this step, not before it.
  std::string out = name;
  // The cast matters for UTF-8: where char is signed, bytes from 0x80 up are negative and would
  // all be replaced as if they were control characters.
  for (char& c : out)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) c = '_';
  return out;
}

// Both the writing of the library and its removal after a failed save take the path from here, so
// they name the same file. The mtllib line in run() builds the same base name without the folder
// and must stay in step.
std::string siblingPath(const std::string& path, const char* extension) {
  const std::string folder = qzDirUtils::ExtractFolder(path);
  const std::string base = qzDirUtils::ExtractFileBaseName(path) + extension;
  return folder.empty() ? base : folder + "/" + base;
}

} // namespace

// The state of one save, used for a single run(). The library is written before any mesh, because
// writeMesh() reads the material names, the chosen channels and the mAny flags that
// writeMaterialLibrary() leaves behind. The name sets are never emptied, so a second run would
// number names that are free.
class qzObjSave {
public:
  qzObjSave(const qzObjMeshDriver& driver) : mDriver(driver) {}
  bool run(qzSpatial* root, const std::string& path, qzProgressNotifierInterface* notifier);

private:
  bool writeMaterialLibrary(const std::vector<qzTriMesh*>& meshes, const std::string& objPath);
  bool writeMaterial(std::ostream& out, const std::string& folder, const qzMaterialObject& key, TexMatInfo& info);
  bool writeMesh(qzTriMesh* mesh, std::ostream& out, std::uint32_t& V, std::uint32_t& N, std::uint32_t& T);
  // The pair of material and texture state under which a mesh's entry is stored and found again. A
  // mesh without a material stands under mSaveDefault, which therefore must be set before the
  // first call.
  qzMaterialObject keyOf(qzTriMesh* mesh) const {
    qzMaterialState* material = mesh->editMaterialState(true);
    return {material ? material : mSaveDefault.get(), const_cast<qzTextureState*>(mesh->getTextureState())};
  }
  // Gives a used vertex its number among the used ones, from 0. With vertices 3, 64 and 70 used,
  // mRanks is {0, 1}; for 70 the word is 1 and the mask covers bits 0 to 5, where only the bit of
  // 64 is set, so the result is 1 + 1 = 2. The result means something only for a vertex whose own
  // bit is set.
  std::uint64_t compact(std::uint64_t i) const {
    const std::uint64_t below = mUsed[i / 64] & ((std::uint64_t(1) << (i % 64)) - 1);
    return mRanks[i / 64] + std::uint64_t(std::popcount(below));
  }

  const qzObjMeshDriver& mDriver;
  qzPointer<qzMaterialState> mSaveDefault;
  std::map<qzMaterialObject, TexMatInfo> mMaterials;
  // Groups, materials and images are numbered apart, so a group and a material may both be called
  // "wood".
  std::set<std::string> mGroupNames, mMaterialNames, mImageNames;
  // The file name, without extension, of each image already handled, so an image shared by several
  // materials is saved once.
  std::map<const qzImage*, std::string> mImageFiles;
  // One bit per vertex of the current mesh, and for each word the count of used vertices in the
  // words before it. Both are sized once in run() and reused from mesh to mesh.
  std::vector<std::uint64_t> mUsed, mRanks;
  bool mNeedsLibrary = false, mAnyTexCoords = false, mAnyNormals = false;
};

// Looks at every mesh before writing anything, since the flags must cover the whole scene: in
// compatibility mode a mesh without normals writes filler as soon as any other mesh has them.
// Returns true without creating a file when no mesh has a material or texture state of its own.
bool qzObjSave::writeMaterialLibrary(const std::vector<qzTriMesh*>& meshes, const std::string& objPath) {
  for (qzTriMesh* mesh : meshes) {
    const qzVertexBuffer* vb = mesh->getVertexBuffer().get();
    if (vb) {
      const qzAttributes& a = vb->GetAttributes();
      if (a.GetNormalChannels() >= 3) mAnyNormals = true;
      for (int c = 0; c < a.GetMaxTCoords(); ++c)
        if (a.HasTCoord(c)) mAnyTexCoords = true;
    }
    const bool own = mesh->editMaterialState(true) != nullptr || mesh->getTextureState() != nullptr;
    if (own) mNeedsLibrary = true;
    // For a mesh with neither material nor textures this is the same pair keyOf() would give, so
    // the lookup in writeMesh() finds it.
    const qzMaterialObject key = own ? keyOf(mesh) : qzMaterialObject(mSaveDefault.get(), nullptr);
    if (mMaterials.count(key)) continue;
    std::string name = key.mMaterialState ? key.mMaterialState->GetName() : std::string();
    if (name.empty()) name = mDriver.mDefaultMaterial->GetName();
    mMaterials[key].mMaterialName = qzObjMeshDriver::GetUniqueName(safeName(name), mMaterialNames);
  }
  // With the map empty and the flag unset, the OBJ file gets no mtllib and no usemtl lines.
  if (!mNeedsLibrary) {
    mMaterials.clear();
    return true;
  }
  const std::string libraryPath = siblingPath(objPath, ".mtl");
  const std::string folder = qzDirUtils::ExtractFolder(objPath);
  std::ofstream out(libraryPath, std::ios::binary | std::ios::trunc);
  if (!out) {
    mDriver.addErrorMessage(35, -1, "");
    return false;
  }
  // The global locale could write a decimal comma or group digits, which would break the numbers
  // for a reader.
  out.imbue(std::locale::classic());
  out << "#Exported using qzOBJ exporter\n#\n";
  if (!out) {
    mDriver.addErrorMessage(35, -1, "");
    return false;
  }
  bool all = true;
  for (auto& [key, info] : mMaterials)
    if (!writeMaterial(out, folder, key, info)) {
      all = false;
      break;
    }
  out << '\n';
  // Buffered text may reach the disk only at the close, so the stream is tested once more after
  // it.
  out.close();
  if (!out) {
    mDriver.addErrorMessage(35, -1, "");
    return false;
  }
  return all;
}

bool qzObjSave::writeMaterial(std::ostream& out, const std::string& folder, const qzMaterialObject& key,
                              TexMatInfo& info) {
  const qzMaterialState& m = *key.mMaterialState;
  const float level = m.getSpecularLevel();
  const Wm4::ColorRGB &ka = m.getAmbient(), &kd = m.getDiffuse(), &ks = m.getSpecular(), &ke = m.getEmissive();
  out << "newmtl " << info.mMaterialName << '\n';
  out << "Ka " << ka[0] << ' ' << ka[1] << ' ' << ka[2] << '\n';
  out << "Kd " << kd[0] << ' ' << kd[1] << ' ' << kd[2] << '\n';
  // The specular level has no statement of its own and is multiplied into the colour: a component
  // of 0.8 at level 0.5 is written as 0.4.
  out << "Ks " << ks[0] * level << ' ' << ks[1] * level << ' ' << ks[2] * level << '\n';
  out << "Ke " << ke[0] << ' ' << ke[1] << ' ' << ke[2] << '\n';
  out << "Ns " << m.getShininess() << '\n';
  out << "d " << m.getAlpha() << '\n';
  out << "illum 2\n";
  qzTextureState* state = key.mTextureState;
  bool saved = true;
  if (state && state->getNbTexture() > 0) {
    // A face corner in OBJ holds one texture coordinate index, so a material can use one channel
    // only. This first pass finds it: with a diffuse map on channel 1 (priority 10) and a bump map
    // on channel 2 (priority 9), channel 1 is chosen. On equal priority the earlier texture keeps
    // it.
    std::int32_t channel = -1, best = -1;
    for (int i = 0; i < state->getNbTexture(); ++i) {
      qzTexture* t = state->editTexture(std::uint32_t(i));
      if (!t) continue;
      if (t->getCompoundType() != qzTexture::CT_STANDARD) {
        mDriver.addErrorMessage(36, -1, t->GetName());
        continue;
      }
      const auto p = mDriver.mTexTypePriority.find(t->getBaseTexType());
      if (p != mDriver.mTexTypePriority.end() && p->second > best && t->GetChannel() >= 1) {
        best = p->second;
        channel = t->GetChannel();
      }
    }
    info.mTexCoordChannel = channel;
    for (int i = 0; i < state->getNbTexture(); ++i) {
      qzTexture* t = state->editTexture(std::uint32_t(i));
      if (!t || t->getCompoundType() != qzTexture::CT_STANDARD) continue;
      // Textures on another numbered channel are left out, as their coordinates are not in the
      // file. Those with a channel below 1 name no coordinate set and are kept.
      if (t->GetChannel() >= 1 && t->GetChannel() != channel) continue;
      const qzImage* image = t->GetImage();
      if (!image) continue;
      const char* keyword = textureKeyword(t->getBaseTexType());
      if (!keyword) {
        mDriver.addErrorMessage(36, -1, t->GetName());
        continue;
      }
      auto found = mImageFiles.find(image);
      if (found == mImageFiles.end()) {
        std::string name = image->GetName().empty() ? mDriver.mDefaultImageName : image->GetName();
        // A slash in the image's name would point into another folder, so "tex/wood" becomes
        // "tex_wood".
        std::replace(name.begin(), name.end(), '/', '_');
        std::replace(name.begin(), name.end(), '\\', '_');
        name = qzObjMeshDriver::GetUniqueName(safeName(name), mImageNames);
        // The entry is made before the saving, so an image that fails is reported once and not
        // tried again for the next texture that uses it.
        found = mImageFiles.emplace(image, name).first;
        const std::string file = folder.empty() ? name + ".png" : folder + "/" + name + ".png";
        const bool ok = qzIoManager::exists() && qzIoManager::get().getImageIOManager().saveImage(*image, file);
        if (!ok) {
          mDriver.addErrorMessage(37, -1, image->GetName());
          // The material is still written to its end; the false result then stops the library
          // after it and makes the whole save fail.
          saved = false;
        }
      }
      out << keyword << found->second << ".png\n";
    }
  }
  out << '\n';
  // The flush brings a write error out here, so that the library stops at this material.
  out.flush();
  if (!out) {
    mDriver.addErrorMessage(35, -1, "");
    return false;
  }
  return saved;
}

bool qzObjSave::writeMesh(qzTriMesh* mesh, std::ostream& out, std::uint32_t& V, std::uint32_t& N,
                          std::uint32_t& T) {
  const std::string group = mesh->GetName().empty() ? mDriver.mDefaultGeometryName : mesh->GetName();
  // The loader keeps its groups in a map by name, so two meshes under one name would be read back
  // as a single group.
  out << "\ng " << qzObjMeshDriver::GetUniqueName(safeName(group), mGroupNames) << '\n';
  const TexMatInfo* info = nullptr;
  if (mNeedsLibrary) {
    const auto found = mMaterials.find(keyOf(mesh));
    if (found != mMaterials.end()) {
      info = &found->second;
      out << "\nusemtl " << info->mMaterialName << '\n';
    }
  }
  qzVertexBuffer* vb = mesh->getVertexBuffer().get();
  qzIndexBuffer* ib = mesh->getIndexBuffer().get();
  // Buffers paged out by the resource controller come back while the mesh
  // is written.
  const qzDataLoader vertexData(vb);
  const qzDataLoader indexData(ib);
  const int L = vb ? vb->GetVertexQuantity() : 0;
  const int I = ib ? ib->GetIndexQuantity() : 0;
  if (L <= 0 || I <= 0 || !vb->getDataByte() || !ib->getData()) return true;
  const std::int32_t* index = ib->getData();

  // Rounded up: 64 vertices take one word, 65 take two. run() sized both tables for the largest
  // mesh, so only the part this mesh needs is cleared.
  const std::uint64_t words = (std::uint64_t(L) + 63) / 64;
  std::fill(mUsed.begin(), mUsed.begin() + std::ptrdiff_t(words), 0);
  mUsed[words] = ~std::uint64_t(0);
  // An index outside the buffer names no vertex: it is left out of the
  // used set, and a face that names it is not written.
  for (int k = 0; k < I; ++k)
    if (index[k] >= 0 && index[k] < L) mUsed[std::size_t(index[k]) / 64] |= std::uint64_t(1) << (index[k] % 64);
  std::uint64_t used = 0;
  for (std::uint64_t w = 0; w < words; ++w) {
    // Stored before the word's own bits are added, as compact() counts those itself. All bits must
    // be set by now: one set later would shift the numbers of the vertices after it.
    mRanks[w] = used;
    used += std::uint64_t(std::popcount(mUsed[w]));
  }
  const qzAttributes& a = vb->GetAttributes();
  // Fewer channels are an encoded normal, not three components to read.
  const bool normals = a.GetNormalChannels() >= 3;
  // Texture coordinates are written only when the material chose a channel. If the mesh lacks that
  // set, the first set it has is taken instead; -1 means none.
  int uvSet = -1;
  if (info && info->mTexCoordChannel >= 1) {
    if (a.HasTCoord(info->mTexCoordChannel - 1)) uvSet = info->mTexCoordChannel - 1;
    else
      for (int c = 0; c < a.GetMaxTCoords() && uvSet < 0; ++c)
        if (a.HasTCoord(c)) uvSet = c;
  }
  const bool uvs = uvSet >= 0;
  const bool compat = mDriver.mCompatibilityMaximized;
  out << '\n';
  mesh->UpdateGS_Flags();
  const qzGenericTransformation<float>& world = mesh->getWorldTransform();
  qzGenericTransformation<float> inverse;
  world.Inverse(inverse);
  // Normals need the inverse transpose of the world matrix to stay perpendicular under uneven
  // scaling. Stretching x by 2 turns the surface direction (1,-1,0) into (2,-1,0); the normal
  // (1,1,0) becomes (0.5,1,0), and their dot product is still 0.
  Wm4::Matrix3<float> normalMatrix = inverse.GetMatrix();
  // In this form the scale is held apart from the matrix, so it is multiplied into the columns
  // before transposing.
  if (inverse.IsRSMatrix())
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) normalMatrix[r][c] *= inverse.GetScale()[c];
  normalMatrix = normalMatrix.Transpose();
  for (std::uint64_t w = 0; w < words; ++w) {
    // Each round takes the lowest set bit and then clears it, so vertices come out in ascending
    // order. The faces rely on this: the position of a vertex among the written lines must equal
    // its compact() number.
    for (std::uint64_t bits = mUsed[w]; bits; bits &= bits - 1) {
      const int i = int(w * 64 + std::uint64_t(std::countr_zero(bits)));
      if (i >= L) break;
      // Positions are written in world space, since the file has no place for the mesh's
      // transformation.
      const Wm4::Vector3<float> p = world.ApplyForward(vb->Position3(i), true);
      out << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
      if (uvs) {
        // A one-channel set has no second component to read.
        const Wm4::Vector2<float> uv = a.GetTCoordChannels(uvSet) >= 2
                                           ? vb->TCoord2(uvSet, i)
                                           : Wm4::Vector2<float>(vb->TCoord1(uvSet, i), 0.0f);
        out << "vt " << uv[0] << ' ' << uv[1] << '\n';
      } else if (compat && mAnyTexCoords) {
        // A filler line per vertex keeps the vt lines in step with the v lines, so one number
        // serves both in the faces.
        out << "vt 0 0\n";
      }
      if (normals) {
        Wm4::Vector3<float> n = normalMatrix * vb->Normal3(i);
        const float length = n.Length();
        // A zero normal has no direction: written as zeros, not as NaN.
        n = length > 0 && std::isfinite(length) ? n / length : Wm4::Vector3<float>(0, 0, 0);
        out << "vn " << n[0] << ' ' << n[1] << ' ' << n[2] << '\n';
      } else if (compat && mAnyNormals) {
        out << "vn 0 0 0\n";
      }
    }
  }
  out << '\n';
  // These conditions must match those in the vertex loop above: a face may name a vt or vn only if
  // a line was written for every used vertex.
  const bool writeN = (compat && mAnyNormals) || normals;
  const bool writeT = (compat && mAnyTexCoords) || uvs;
  const std::int32_t* faces = index;
  int faceCount = I / 3, corners = 3;
  // Declared outside the block below because faces points into the quad buffer's data, which has
  // to stay loaded until the last face is written.
  std::unique_ptr<qzDataLoader> quadData;
  // Such a geometry is written from its quads instead of its triangles. The used set still comes
  // from the triangle indices, so the test below also drops a quad with a corner no triangle uses:
  // that vertex has no line in the file.
  if (mesh->GetType().IsDerived(qzGenericGeometry::TYPE)) {
    qzIndexBuffer* quads = static_cast<qzGenericGeometry*>(mesh)->getQuadBuffer().get();
    quadData = std::make_unique<qzDataLoader>(quads);
    faces = quads ? quads->getData() : nullptr;
    faceCount = quads && faces ? quads->GetIndexQuantity() / 4 : 0;
    corners = 4;
  }
  for (int f = 0; f < faceCount; ++f) {
    const std::int32_t* c = faces + f * corners;
    bool valid = true;
    for (int k = 0; k < corners; ++k)
      if (c[k] < 0 || c[k] >= L || !(mUsed[std::size_t(c[k]) / 64] >> (c[k] % 64) & 1)) valid = false;
    if (!valid) continue;
    out << "f ";
    for (int k = 0; k < corners; ++k) {
      // OBJ numbers start at 1 and run through the whole file: after 10 earlier vertices, compact
      // number 2 is written as 13.
      const std::uint64_t n = compact(std::uint64_t(c[k])) + 1;
      out << ' ' << V + n;
      // The three counts can differ. If an earlier mesh wrote 8 vertices without texture
      // coordinates, the first vertex here is 9 but its coordinate is 1, giving "9/1".
      if (writeN && writeT) out << '/' << T + n << '/' << N + n;
      else if (writeN) out << "//" << N + n;
      else if (writeT) out << '/' << T + n;
    }
    out << '\n';
  }
  out.flush();
  if (!out) {
    mDriver.addErrorMessage(11, -1, "");
    return false;
  }
  // Only the kinds of line this mesh wrote move their count on; otherwise the faces of the next
  // mesh would point past the lines present.
  V += std::uint32_t(used);
  if (writeN) N += std::uint32_t(used);
  if (writeT) T += std::uint32_t(used);
  return true;
}

// Writes the library, then the header, then the meshes in order. Any false result, a cancel
// included, makes saveMeshes() remove both files.
bool qzObjSave::run(qzSpatial* root, const std::string& path, qzProgressNotifierInterface* notifier) {
  qzRttiInterface* copy = nullptr;
  // Meshes without a material share this copy of the driver's default. If cloning fails, a newly
  // made material takes its place, and should it have no name, the library uses the driver's
  // default name.
  if (mDriver.mDefaultMaterial->Clone(copy) && copy) mSaveDefault = static_cast<qzMaterialState*>(copy);
  else mSaveDefault = new qzMaterialState();
  std::vector<qzTriMesh*> meshes;
  if (root) qzMeshUtils::GetMeshes(meshes, root, false);
  qzProgressNotifierGroupCloser closer;
  // One step for the library and one for each mesh.
  if (notifier) notifier->beginStepGroup(1, double(meshes.size() + 1), &closer);
  const bool library = writeMaterialLibrary(meshes, path);
  if (notifier) {
    notifier->incrementCurrentStepProgress(1.0);
    if (notifier->shouldCancel()) return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    mDriver.addErrorMessage(11, -1, "");
    return false;
  }
  out.imbue(std::locale::classic());
  out << "#Exported using qzOBJ exporter\n#\n";
  out.flush();
  if (!out) {
    mDriver.addErrorMessage(11, -1, "");
    return false;
  }
  if (mNeedsLibrary) out << "\nmtllib " << qzDirUtils::ExtractFileBaseName(path) << ".mtl\n";
  int largest = 0;
  for (qzTriMesh* mesh : meshes)
    if (mesh->getVertexBuffer()) largest = std::max(largest, mesh->getVertexBuffer()->GetVertexQuantity());
  // The extra word is there because writeMesh() also sets the word after the mesh's last one,
  // which for the largest mesh lies just past the rounded-up size.
  mUsed.assign((std::uint64_t(largest) + 63) / 64 + 1, 0);
  mRanks.assign((std::uint64_t(largest) + 63) / 64, 0);
  std::uint32_t V = 0, N = 0, T = 0;
  for (qzTriMesh* mesh : meshes) {
    if (!writeMesh(mesh, out, V, N, T)) return false;
    if (notifier) {
      notifier->incrementCurrentStepProgress(1.0);
      if (notifier->shouldCancel()) return false;
    }
  }
  out << '\n';
  out.close();
  if (!out) {
    mDriver.addErrorMessage(11, -1, "");
    return false;
  }
  // A library or an image that could not be written leaves the save
  // incomplete: the OBJ file names files that are missing.
  return library;
}

bool qzObjMeshDriver::saveMeshes(const tObjects& objects, const std::string& path,
                                 qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl&,
                                 bool append) const {
  clearErrorMessages();
  // Exactly one root is accepted. This refusal and the one for appending return before any file is
  // touched, so files already at the path survive them.
  if (objects.size() != 1) return false;
  if (append) {
    std::cout << "qzObjMeshDriver::saveMeshes : appending is not supported\n";
    return false;
  }
  qzPointer<qzObject> held = objects[0];
  // An object that is null or not a qzSpatial gives a null root, for which run() finds no meshes
  // and writes only the file's header.
  qzSpatial* root = held && held->GetType().IsDerived(qzSpatial::TYPE) ? static_cast<qzSpatial*>(held.get()) : nullptr;
  bool saved = false;
  {
    qzObjSave save(*this);
    saved = save.run(root, path, notifier);
  }
  if (!saved) {
    // Reached after run() has returned, when its output streams are closed. A library may not have
    // been created, yet its path is removed all the same.
    qzDirUtils::RemoveFileUtf8(siblingPath(path, ".mtl"));
    qzDirUtils::RemoveFileUtf8(path);
  }
  return saved;
}

} // namespace qz

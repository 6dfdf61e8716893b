#include "tSaveContext.h"

#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzStringUtils.h>

#include <Wm4/Quaternion.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace qz {

namespace {

constexpr char kHeader[] = "#VRML V2.0 utf8\n#Exported using qzVRML97 exporter v2.0\n\n";
constexpr char kMaterialLibraryHead[] = "# Write material library\nSwitch {\n\tchoice [\n";
constexpr char kMeshLibraryHead[] = "#Write mesh library\nSwitch {\n\tchoice [\n";
constexpr char kLibraryTail[] = "\t]\n}\n";
constexpr char kNodeStructureHead[] = "#Write node structure\n";

// Text is handed to the output once this much has gathered: few calls, and
// little memory whatever the mesh.
constexpr std::size_t kFlushSize = std::size_t(1) << 20;

template <std::size_t N> constexpr std::size_t length(const char (&)[N]) { return N - 1; }

// The first diffuse texture of plain type; with needImage, only one that has
// an image.
qzTexture* firstDiffuseTexture(qzTextureState* textures, bool needImage) {
  if (!textures) return nullptr;
  for (int i = 0; i < textures->getNbTexture(); ++i) {
    qzTexture* texture = textures->editTexture(std::uint32_t(i));
    if (texture && texture->getBaseTexType() == qzTexture::DIFFUSE &&
        texture->getCompoundType() == qzTexture::CT_STANDARD && (!needImage || texture->GetImage()))
      return texture;
  }
  return nullptr;
}

// Image names become file names beside the VRML file and quoted URLs in it:
// no separator may lead elsewhere and no quote may end the string.
std::string imageFileStem(const std::string& name) {
  std::string stem = name;
  for (char& c : stem) {
    if (c == '/' || c == '\\' || c == '"') c = '_';
  }
  return stem;
}

// An Inline URL is a VRML string: a quote is escaped, and a backslash (which
// the reader would keep together with the character after it) becomes the
// separator it meant.
std::string urlText(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    if (c == '"') {
      out += "\\\"";
    } else {
      out += c == '\\' ? '/' : c;
    }
  }
  return out;
}

} // namespace

std::string tSaveContext::validPrefix(const std::string& text, const char* fallback) {
  std::string prefix = text;
  qzVrmlMeshDriver::BuildCorrectId(prefix);
  // An empty prefix would give unnamed objects an empty DEF name.
  return prefix.empty() ? std::string(fallback) : prefix;
}

void tSaveContext::reset() {
  mMaterialEntries.clear();
  mGeometryEntries.clear();
  mNodeEntries.clear();
  mImageNames.clear();
  if (mCompressedOutput) {
    gzclose(mCompressedOutput);
    mCompressedOutput = nullptr;
  } else if (mOutputFile) {
    std::fclose(mOutputFile);
    mOutputFile = nullptr;
  }
  mPending.clear();
  mPending.shrink_to_fit();
  mMeshes.clear();
  mNames.clear();
  mNameBuffer.clear();
  mNotifier = nullptr;
  mWriteFailed = false;
  mNonFiniteNumbers = 0;
}

bool tSaveContext::open(const std::string& path, bool compress, bool& removable) {
  std::string extension = qzDirUtils::ExtractFileExtension(path);
  qzStringUtils::toLower(extension);
  // As fopen and gzopen with "wb" open, and not inherited by programs
  // started meanwhile. Only a regular file is the save's to remove after a
  // failure: a device or a pipe at the path (a full device, say) was there
  // before and stays.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat info {};
  removable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!compress && extension != "wrz") {
    mOutputFile = ::fdopen(fd, "wb");
  } else {
    mCompressedOutput = ::gzdopen(fd, "wb");
  }
  if (mOutputFile || mCompressedOutput) return true;
  ::close(fd);
  return false;
}

bool tSaveContext::closeOutput() {
  bool closed = true;
  if (mCompressedOutput) {
    closed = gzclose(mCompressedOutput) == Z_OK;
    mCompressedOutput = nullptr;
  } else if (mOutputFile) {
    closed = std::fclose(mOutputFile) == 0;
    mOutputFile = nullptr;
  }
  return closed;
}

bool tSaveContext::flush(bool force) {
  if (mWriteFailed) return false;
  if (mPending.empty() || (!force && mPending.size() < kFlushSize)) return true;
  bool written = false;
  if (mCompressedOutput) {
    written = gzwrite(mCompressedOutput, mPending.data(), unsigned(mPending.size())) ==
              int(mPending.size());
  } else if (mOutputFile) {
    written = std::fwrite(mPending.data(), 1, mPending.size(), mOutputFile) == mPending.size();
  }
  mPending.clear();
  mWriteFailed = !written;
  return written;
}

void tSaveContext::number(float value) {
  // VRML has no word for NaN or infinity, and a reader refuses the whole
  // file for one such word: the value becomes 0, and the save says so.
  if (!std::isfinite(value)) {
    ++mNonFiniteNumbers;
    value = 0.0f;
  }
  // The digits of the stream's general notation at this precision in the
  // "C" locale, that is of qzStringUtils::fromFloat, without its string.
  char digits[128];
  const auto written = std::to_chars(digits, digits + sizeof(digits), static_cast<double>(value),
                                     std::chars_format::general, mFloatPrecision);
  if (written.ec == std::errc()) {
    mPending.append(digits, written.ptr);
  } else {
    mPending += qzStringUtils::fromFloat(value, mFloatPrecision, false);
  }
}

void tSaveContext::integer(long long value) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof(digits), value);
  mPending.append(digits, written.ptr);
}

void tSaveContext::tabs(int count) { mPending.append(std::size_t(std::max(count, 0)), '\t'); }

void tSaveContext::advance(double steps) {
  if (mNotifier) mNotifier->incrementCurrentStepProgress(steps);
}

bool tSaveContext::cancelled() const { return mNotifier && mNotifier->shouldCancel(); }

bool tSaveContext::save(qzSpatial& root, const std::string& path, bool compress,
                        qzProgressNotifierInterface* notifier, bool& created) {
  reset();
  created = false;
  const std::string filePath =
      qzStringUtils::convertCharset(path, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
  if (!open(filePath, compress, created)) return false;
  mNotifier = notifier;

  collectMeshes(root);
  const auto meshCount = double(mMeshes.size());
  qzProgressNotifierGroupCloser closer;
  if (mNotifier) mNotifier->beginStepGroup(1, 2.5 * meshCount + 1.0, &closer);

  text(kHeader, length(kHeader));
  advance(1.0);
  if (cancelled()) return false;

  // A file of the root folder has no folder text, which would mean the
  // current one.
  mFolderPrefix = qzDirUtils::ExtractFolder(path);
  if (!mFolderPrefix.empty() || (!path.empty() && path.front() == '/'))
    mFolderPrefix.push_back('/');
  mCentre = root.getWorldBound().getCenter();

  if (!prepareNames(root)) return false;
  if (!writeMaterialLibrary()) return false;

  text(kMeshLibraryHead, length(kMeshLibraryHead));
  for (qzTriMesh* mesh : mMeshes) {
    if (!writeMeshEntry(*mesh) || !flush(false)) return false;
    advance(1.0);
    if (cancelled()) return false;
  }
  text(kLibraryTail, length(kLibraryTail));

  text(kNodeStructureHead, length(kNodeStructureHead));
  if (!writeNodeStructure(root)) return false;
  // The last bytes reach the disk only when the file closes: a full disk
  // shows there.
  const bool flushed = flush(true);
  if (mNonFiniteNumbers > 0)
    qzLogObject(WARNING, "vrml", qzLog::editPtr())
        << path << ": " << mNonFiniteNumbers << " numbers that are not finite (NaN or infinite) written as 0";
  return closeOutput() && flushed;
}

void tSaveContext::collectMeshes(qzSpatial& root) {
  // Depth-first pre-order, children in index order; an ignored spatial is
  // left out with everything below it. A stack of our own: trees may be
  // deep.
  std::vector<qzSpatial*> pending{&root};
  while (!pending.empty()) {
    qzSpatial* spatial = pending.back();
    pending.pop_back();
    if (!spatial || spatial->isIgnored()) continue;
    if (spatial->IsDerived(qzTriMesh::TYPE)) {
      mMeshes.push_back(static_cast<qzTriMesh*>(spatial));
    } else if (spatial->IsDerived(qzNode::TYPE)) {
      const auto* node = static_cast<const qzNode*>(spatial);
      for (int i = node->getNbChildren() - 1; i >= 0; --i) pending.push_back(node->getChild(i));
    }
  }
}

std::string tSaveContext::validName(const std::string& name, const std::string& prefix) const {
  if (name.empty()) return prefix;
  std::string valid = name;
  qzVrmlMeshDriver::BuildCorrectId(valid);
  return valid;
}

qzMaterialObject tSaveContext::materialKey(qzTriMesh& mesh) const {
  qzMaterialState* material = mesh.editMaterialState(false);
  return qzMaterialObject(material ? material : mFallbackMaterial.get(),
                          mesh.editTextureState(false));
}

tSaveContext::tBufferPair tSaveContext::bufferKey(const qzTriMesh& mesh) {
  return tBufferPair(mesh.getVertexBuffer().get(), mesh.getIndexBuffer().get());
}

bool tSaveContext::prepareNames(qzSpatial& root) {
  mMaterialEntries.clear();
  mGeometryEntries.clear();
  mNodeEntries.clear();
  mNames.clear();

  // Nodes first, depth first; the children of an external reference are
  // not written, so they are not named.
  std::vector<qzSpatial*> pending{&root};
  while (!pending.empty()) {
    qzSpatial* spatial = pending.back();
    pending.pop_back();
    if (!spatial || !spatial->IsDerived(qzNode::TYPE)) continue;
    const auto* node = static_cast<const qzNode*>(spatial);
    tNamedEntry& entry = mNodeEntries[node];
    entry.mUnique = qzVrmlMeshDriver::GetUniqueName(validName(node->GetName(), mSpatialNamePrefix),
                                                    mNames, mNameBuffer, entry.mName);
    if (node->IsDerived(qzXRefNode::TYPE)) continue;
    for (int i = node->getNbChildren() - 1; i >= 0; --i) pending.push_back(node->getChild(i));
  }

  for (qzTriMesh* mesh : mMeshes) {
    const auto [geometry, newGeometry] = mGeometryEntries.try_emplace(bufferKey(*mesh));
    if (newGeometry) {
      geometry->second.mUnique =
          qzVrmlMeshDriver::GetUniqueName(validName(mesh->GetName(), mSpatialNamePrefix), mNames,
                                          mNameBuffer, geometry->second.mName);
    }
    const qzMaterialObject key = materialKey(*mesh);
    const auto [material, newMaterial] = mMaterialEntries.try_emplace(key);
    if (newMaterial) {
      const qzMaterialState* own = mesh->getMaterialState();
      const std::string name =
          own ? validName(own->GetName(), mMaterialNamePrefix) : mMaterialNamePrefix;
      material->second.mUnique =
          qzVrmlMeshDriver::GetUniqueName(name, mNames, mNameBuffer, material->second.mName);
    }
    if (cancelled()) return false;
  }
  advance(double(mMeshes.size()) - double(mMaterialEntries.size()));

  const bool sampleUnique = qzVrmlMeshDriver::GetUniqueName("sampleGeometryTemplateVRML", mNames,
                                                            mNameBuffer, mSampleGeometryName);
  const bool defaultUnique = qzVrmlMeshDriver::GetUniqueName("default_transparent_material", mNames,
                                                             mNameBuffer, mDefaultMaterialName);

  // Names met first keep their text; the later equal ones get numbers, in
  // this order.
  const auto numberRepeated = [this](auto& entries) {
    for (auto& [key, entry] : entries) {
      if (entry.mUnique) continue;
      entry.mName = qzVrmlMeshDriver::GetUniqueNameSet(entry.mName, mNames, mNameBuffer);
      entry.mUnique = true;
    }
  };
  numberRepeated(mNodeEntries);
  numberRepeated(mGeometryEntries);
  numberRepeated(mMaterialEntries);
  if (!sampleUnique)
    mSampleGeometryName =
        qzVrmlMeshDriver::GetUniqueNameSet(mSampleGeometryName, mNames, mNameBuffer);
  if (!defaultUnique)
    mDefaultMaterialName =
        qzVrmlMeshDriver::GetUniqueNameSet(mDefaultMaterialName, mNames, mNameBuffer);
  return !cancelled();
}

bool tSaveContext::writeMaterialLibrary() {
  mTextureCounter = 0;
  text(kMaterialLibraryHead, length(kMaterialLibraryHead));
  // The sample geometry's appearance shows the built-in defaults, whatever
  // the driver's default material says.
  const qzPointer<qzMaterialState> defaults = new qzMaterialState();
  if (!writeMaterialEntry(*defaults, nullptr, mDefaultMaterialName, true)) return false;
  for (const auto& [key, entry] : mMaterialEntries) {
    if (!writeMaterialEntry(*key.mMaterialState, key.mTextureState, entry.mName, false) ||
        !flush(false))
      return false;
    advance(1.0);
    if (cancelled()) return false;
  }
  text(kLibraryTail, length(kLibraryTail));
  return true;
}

bool tSaveContext::writeMaterialEntry(const qzMaterialState& material, qzTextureState* textures,
                                      const std::string& name, bool defineSampleGeometry) {
  text("\t\tShape {\n\t\t\tappearance DEF ");
  text(name);
  text(" Appearance{\n\t\t\t\tmaterial Material {\n");
  const auto colour = [this](const char* label, float r, float g, float b) {
    text(label);
    number(r);
    text(" ");
    number(g);
    text(" ");
    number(b);
  };
  const Wm4::ColorRGB& diffuse = material.getDiffuse();
  const Wm4::ColorRGB& specular = material.getSpecular();
  const Wm4::ColorRGB& emissive = material.getEmissive();
  const float level = material.getSpecularLevel();
  colour("\t\t\t\t\tdiffuseColor ", diffuse[0], diffuse[1], diffuse[2]);
  colour("\n\t\t\t\t\tspecularColor ", specular[0] * level, specular[1] * level,
         specular[2] * level);
  colour("\n\t\t\t\t\temissiveColor ", emissive[0], emissive[1], emissive[2]);
  text("\n\t\t\t\t\tshininess ");
  number(std::min(1.0f, std::max(0.0f, material.getShininess() / 100.0f)));
  text("\n\t\t\t\t\ttransparency ");
  number(1.0f - material.getAlpha());
  text("\n\t\t\t\t}\n");

  if (mWriteTextures) {
    if (qzTexture* texture = firstDiffuseTexture(textures, true)) {
      if (!writeTexture(*texture->GetImage())) return false;
    }
  }
  text("\t\t\t}\n");

  if (defineSampleGeometry) {
    text("\t\t\tgeometry DEF ");
    text(mSampleGeometryName);
    text(" IndexedFaceSet {\n\t\t\t\tcoord Coordinate {\n\t\t\t\t\tpoint[\n\t\t\t\t\t\t");
    number(mCentre[0]);
    text(" ");
    number(mCentre[1]);
    text(" ");
    number(mCentre[2]);
    text(
        "\n\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t\tcoordIndex [\n\t\t\t\t\t0 0 0 -1\n\t\t\t\t]\n\t\t\t}\n");
  } else {
    text("\t\t\tgeometry USE ");
    text(mSampleGeometryName);
    text("\n");
  }
  text("\t\t}\n");
  return true;
}

bool tSaveContext::writeTexture(qzImage& image) {
  const auto known = mImageNames.find(&image);
  if (known != mImageNames.end()) {
    text("\t\t\t\ttexture USE ");
    text(known->second);
    text("\n");
    return true;
  }
  const std::string file = imageFileStem(image.GetName()) + "_" + std::to_string(mTextureCounter);
  ++mTextureCounter;
  // The file keeps the image's name; the DEF name must be an identifier that
  // no material, geometry or node of the file has taken.
  std::string id = file;
  qzVrmlMeshDriver::BuildCorrectId(id);
  std::string defName;
  if (!qzVrmlMeshDriver::GetUniqueName(id, mNames, mNameBuffer, defName))
    defName = qzVrmlMeshDriver::GetUniqueNameSet(defName, mNames, mNameBuffer);
  mImageNames.emplace(&image, defName);
  const std::string imagePath = qzStringUtils::convertCharset(
      mFolderPrefix + file + ".png", qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
  if (!qzIoManager::get().getImageIOManager().saveImage(image, imagePath)) return false;
  text("\t\t\t\ttexture DEF ");
  text(defName);
  text(" ImageTexture  {\n\t\t\t\t\turl \"");
  text(file);
  text(".png\"\n\t\t\t\t}\n");
  return true;
}

bool tSaveContext::writeMeshEntry(qzTriMesh& mesh) {
  tGeometryEntry& entry = mGeometryEntries[bufferKey(mesh)];
  if (entry.mWritten) return true;
  entry.mWritten = true;

  text("\t\tShape {\n\t\t\tappearance USE ");
  text(mDefaultMaterialName);
  text("\n\t\t\tgeometry DEF ");
  text(entry.mName);
  text(" IndexedFaceSet {\n");

  qzVertexBuffer* vertices = mesh.getVertexBuffer().get();
  qzIndexBuffer* indices = mesh.getIndexBuffer().get();
  // The data stays in memory while the entry is written (an empty buffer
  // has none to load).
  std::optional<qzDataLoader> verticesLoaded;
  std::optional<qzDataLoader> indicesLoaded;
  if (vertices && vertices->GetVertexQuantity() > 0) verticesLoaded.emplace(vertices);
  if (indices && indices->GetIndexQuantity() > 0) indicesLoaded.emplace(indices);
  const int vertexCount = vertices ? std::max(vertices->GetVertexQuantity(), 0) : 0;
  const std::byte* vertexData = vertices ? vertices->getDataByte() : nullptr;
  // Data that cannot be read would give a file without the geometry, and a
  // save that says it succeeded.
  if (vertexCount > 0 && !vertexData) return false;
  const int stride = vertexCount > 0 ? vertices->GetVertexSizeByte() : 0;
  const qzAttributes* attributes = vertices ? &vertices->GetAttributes() : nullptr;

  // One line per vertex: up to three floats found at offset in each vertex
  // record; channels the layout lacks are written as 0.
  const auto vertexLines = [&](int offset, int channels, int written) {
    channels = std::min(channels, written);
    for (int i = 0; i < vertexCount; ++i) {
      text(i == 0 ? "\t\t\t\t\t\t" : ",\n\t\t\t\t\t\t");
      float values[3] = {0.0f, 0.0f, 0.0f};
      if (channels > 0)
        std::memcpy(values, vertexData + std::size_t(i) * std::size_t(stride) + offset,
                    std::size_t(channels) * sizeof(float));
      for (int k = 0; k < written; ++k) {
        if (k) text(" ");
        number(values[k]);
      }
      if (!flush(false)) return false;
    }
    if (vertexCount > 0) text("\n");
    return true;
  };

  text("\t\t\t\tcoord Coordinate {\n\t\t\t\t\tpoint [\n");
  const int positionChannels = attributes ? attributes->GetPositionChannels() : 0;
  if (!vertexLines(attributes ? attributes->GetPositionOffsetByte() : 0, positionChannels, 3))
    return false;
  text("\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t\tcoordIndex [\n");

  // Whole triangles only, each of three vertices of this buffer: any other
  // index would make the file refer to a point it does not hold.
  const int indexCount = indices ? std::max(indices->GetIndexQuantity(), 0) : 0;
  const bool shortIndices = indices && indices->GetIndexType() == qzIndexBuffer::IBT_16;
  const bool knownType = indices && indices->GetIndexSizeByte() != 0;
  if (indexCount >= 3 && knownType && !indices->getData()) return false;
  bool firstTriangle = true;
  if (knownType && positionChannels > 0) {
    for (int t = 0; t + 2 < indexCount; t += 3) {
      long long corner[3];
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        corner[k] = shortIndices ? indices->GetShortData()[t + k] : indices->getData()[t + k];
        inside = inside && corner[k] >= 0 && corner[k] < vertexCount;
      }
      if (!inside) continue;
      text(firstTriangle ? "\t\t\t\t\t" : ",\n\t\t\t\t\t");
      firstTriangle = false;
      integer(corner[0]);
      text(" ");
      integer(corner[1]);
      text(" ");
      integer(corner[2]);
      text(" -1");
      if (!flush(false)) return false;
    }
  }
  if (!firstTriangle) text("\n");
  text("\t\t\t\t]\n");

  if (attributes && attributes->HasNormal()) {
    text("\t\t\t\tnormal Normal{\n\t\t\t\t\tvector [\n");
    if (!vertexLines(attributes->GetNormalOffsetByte(), attributes->GetNormalChannels(), 3))
      return false;
    text("\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t\t# use coordIndex for normal indices\n");
  }

  // Texture coordinates go with the first plain diffuse texture, whether or
  // not its image is written.
  if (const qzTexture* texture = firstDiffuseTexture(mesh.editTextureState(false), false)) {
    const int channel = texture->GetChannel() - 1;
    if (channel >= 0 && attributes && attributes->HasTCoord(channel) &&
        attributes->GetTCoordChannels(channel) == 2) {
      text("\t\t\t\ttexCoord TextureCoordinate{\n\t\t\t\t\tpoint [\n");
      if (!vertexLines(attributes->GetTCoordOffsetByte(channel), 2, 2)) return false;
      text("\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t\t# use coordIndex for texture coord indices\n");
    }
  }
  text("\t\t\t}\n\t\t}\n");
  return true;
}

bool tSaveContext::hasWrapper(const qzSpatial& spatial) const {
  return !(mRemoveMeshTransformIfPossible && spatial.IsDerived(qzTriMesh::TYPE) &&
           spatial.getLocalTransform().IsIdentity());
}

bool tSaveContext::openSpatial(qzSpatial& spatial, int level, bool& hasChildren) {
  hasChildren = false;
  const bool isNode = spatial.IsDerived(qzNode::TYPE);
  if (hasWrapper(spatial)) {
    tabs(level);
    const auto entry =
        isNode ? mNodeEntries.find(static_cast<const qzNode*>(&spatial)) : mNodeEntries.end();
    if (entry != mNodeEntries.end()) {
      text("DEF ");
      text(entry->second.mName);
      text(" Transform {\n");
    } else {
      text(" Transform {\n");
    }
    const qzGenericTransformation<float>& local = spatial.getLocalTransform();
    if (local.IsRSMatrix()) {
      const auto vector = [this, level](const char* label, const Wm4::Vector3<float>& v) {
        tabs(level);
        text(label);
        number(v[0]);
        text(" ");
        number(v[1]);
        text(" ");
        number(v[2]);
      };
      vector("\ttranslation ", local.GetTranslate());
      text("\n");
      vector("\tscale ", local.GetScale());
      text("\n");
      Wm4::Quaternion<float> rotation;
      rotation.FromRotationMatrix(local.GetRotate());
      Wm4::Vector3<float> axis;
      float angle = 0.0f;
      rotation.ToAxisAngle(axis, angle);
      vector("\trotation ", axis);
      text(" ");
      number(angle);
      text("\n");
    }
    tabs(level);
    text("\tchildren [\n");
  }

  if (isNode) {
    if (cancelled()) return false;
    if (spatial.IsDerived(qzXRefNode::TYPE)) {
      tabs(level);
      text("\t\tInline {\n");
      tabs(level);
      text("\t\t\turl \"");
      text(urlText(static_cast<const qzXRefNode&>(spatial).getUtf8FilePath()));
      text("\"\n");
      tabs(level);
      text("\t\t\tbboxCenter 0 0 0\n");
      tabs(level);
      text("\t\t\tbboxSize   -1 -1 -1\n");
      tabs(level);
      text("\t\t}\n");
    } else {
      hasChildren = true;
    }
  } else if (spatial.IsDerived(qzTriMesh::TYPE)) {
    auto& mesh = static_cast<qzTriMesh&>(spatial);
    const auto material = mMaterialEntries.find(materialKey(mesh));
    const auto geometry = mGeometryEntries.find(bufferKey(mesh));
    // A mesh the collection left out has no entries, and no shape.
    if (material != mMaterialEntries.end() && geometry != mGeometryEntries.end()) {
      tabs(level);
      text("\t\tShape {\n");
      tabs(level);
      text("\t\t\tappearance USE ");
      text(material->second.mName);
      text("\n");
      tabs(level);
      text("\t\t\tgeometry USE ");
      text(geometry->second.mName);
      text("\n");
      tabs(level);
      text("\t\t}\n");
    }
    advance(0.5);
    if (cancelled()) return false;
  }
  return flush(false);
}

void tSaveContext::closeSpatial(const qzSpatial& spatial, int level) {
  if (!hasWrapper(spatial)) return;
  tabs(level);
  text("\t]\n");
  tabs(level);
  text("}\n");
}

bool tSaveContext::writeNodeStructure(qzSpatial& root) {
  // Each open node with the index of its next child; children are written
  // two levels deeper. A stack of our own: trees may be deep.
  struct tOpenNode {
    const qzNode* node;
    int level;
    int nextChild;
  };
  std::vector<tOpenNode> open;
  const auto enter = [&](qzSpatial* spatial, int level) {
    if (!spatial) return true;
    bool hasChildren = false;
    if (!openSpatial(*spatial, level, hasChildren)) return false;
    if (hasChildren) {
      open.push_back(tOpenNode{static_cast<const qzNode*>(spatial), level, 0});
    } else {
      closeSpatial(*spatial, level);
    }
    return true;
  };
  if (!enter(&root, 0)) return false;
  while (!open.empty()) {
    tOpenNode& top = open.back();
    if (top.nextChild < top.node->getNbChildren()) {
      qzSpatial* child = top.node->getChild(top.nextChild++);
      if (!enter(child, top.level + 2)) return false;
    } else {
      closeSpatial(*top.node, top.level);
      open.pop_back();
    }
  }
  return true;
}

} // namespace qz

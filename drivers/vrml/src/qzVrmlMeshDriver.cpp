#include <qzVrmlDriver/qzVrmlMeshDriver.h>

#include "tSaveContext.h"

#include <qzVrmlDriver/VrmlReaderOwner.h>

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzSpatialTreeCopy.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzStringUtils.h>

#include <Wm4/Vector3.h>

#include <charconv>
#include <cstdio>
#include <mutex>
#include <utility>

namespace qz {

namespace {

const char* const kCameraPosition = "camera.position";
const char* const kCameraDirection = "camera.direction";
const char* const kCameraUp = "camera.up";
const char* const kCameraRight = "camera.right";

std::string vectorText(const Wm4::Vector3<float>& vector) {
  return qzStringUtils::fromFloat(vector[0], 6, false) + ";" +
         qzStringUtils::fromFloat(vector[1], 6, false) + ";" +
         qzStringUtils::fromFloat(vector[2], 6, false);
}

// What atof reads, always in the "C" convention: leading white space, a
// sign, the longest number that follows; 0 when there is none.
float numberOf(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin != end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r'))) ++begin;
  if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-') ++begin;
  double value = 0.0;
  const auto read = std::from_chars(begin, end, value);
  return read.ec == std::errc() ? static_cast<float>(value) : 0.0f;
}

} // namespace

// The reader reaches the driver's protected copies and its error list
// through this adapter, so that the driver's face stays as it is.
struct qzVrmlMeshDriver::tReaderOwner final : VrmlReaderOwner {
  explicit tReaderOwner(const qzVrmlMeshDriver& driver) : mDriver(driver) {}
  void addErrorMessage(int kind, int line, const std::string& text) override {
    mDriver.addErrorMessage(kind, line, text);
  }
  bool shouldLoadShapeAsNode() const override { return mDriver.shouldLoadShapeAsNode(); }
  qzSpatial* copyNode(qzSpatial* spatial) override { return mDriver.copyNode(spatial); }
  qzSpatial* instanciateComponent(qzSpatial* spatial) override {
    return mDriver.instanciateComponent(spatial);
  }
  qzSpatial* addXRefComponent(const std::string& path) override {
    return mDriver.addXRefComponent(path);
  }
  const qzVrmlMeshDriver& mDriver;
};

qzVrmlMeshDriver::qzVrmlMeshDriver()
    : mSaveContext(nullptr), mDefaultMaterial(new qzMaterialState()) {
  mLoadExtensions.insert("vrml");
  mLoadExtensions.insert("wrl");
  mLoadExtensions.insert("wrz");
  mSaveExtensions.insert("vrml");
  mSaveExtensions.insert("wrl");
  mSaveExtensions.insert("wrz");
  mDefaultMaterial->setDiffuse(Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
  mReaderOwner = std::make_unique<tReaderOwner>(*this);
  mReader = std::make_unique<VrmlReader>(*mReaderOwner);
  mSaveContext = new tSaveContext();
}

qzVrmlMeshDriver::~qzVrmlMeshDriver() {
  mDefaultMaterial = nullptr;
  mReader.reset();
  delete mSaveContext;
}

const VrmlReader::tSettings& qzVrmlMeshDriver::getReaderSettings() const {
  return mReader->getSettings();
}

void qzVrmlMeshDriver::setReaderSettings(const VrmlReader::tSettings& settings) {
  mReader->setSettings(settings);
}

bool qzVrmlMeshDriver::loadMeshes(tObjects&, qzIoDevice&, qzProgressNotifierInterface*,
                                  const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>&) const {
  return false;
}

bool qzVrmlMeshDriver::loadMeshes(tObjects& out, const std::string& path,
                                  qzProgressNotifierInterface* notifier,
                                  const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>&) const {
  // The reader and the error list are the driver's: one load or save at a
  // time.
  const std::lock_guard<std::mutex> loading(mSaveInUse);
  clearErrorMessages();
  const std::string utf8Path =
      qzStringUtils::convertCharset(path, qzStringUtils::LOCAL_CODEPAGE, qzStringUtils::UTF8);
  const bool loaded = mReader->load(utf8Path, mDefaultMaterial.get(), notifier);
  if (loaded) {
    const auto& objects = mReader->getObjects();
    qzPointer<qzSpatial> root;
    if (objects.empty()) {
      out.emplace_back(new qzNode());
    } else if (objects.size() == 1) {
      if (objects.front()->IsDerived(qzSpatial::TYPE))
        root = static_cast<qzSpatial*>(objects.front().get());
    } else {
      qzPointer<qzNode> node = new qzNode();
      // A top-level spatial that a group took since (through a USE), or one
      // listed twice, is shown at the top too: as a copy, since a spatial
      // has one parent. A chain of groups that each take the one before
      // asks for n^2 / 2 such copies: they spend what is left of the
      // load's copy budget, and past it the load fails as the reader's own
      // copies do.
      for (const auto& object : objects) {
        if (!object->IsDerived(qzSpatial::TYPE)) continue;
        auto* spatial = static_cast<qzSpatial*>(object.get());
        if (!spatial->getParent()) {
          node->attachChild(spatial);
          continue;
        }
        if (!mReader->spendCopyBudget(*spatial)) {
          addErrorMessage(4, 0, "memory exhausted");
          mReader->clearObjects();
          return false;
        }
        const qzPointer<qzSpatial> copy = instanciateComponent(spatial);
        node->attachChild(copy.get());
      }
      node->UpdateGS_Flags();
      root = node.get();
    }
    if (root) {
      out.emplace_back(root.get());
      if (root->GetName().empty()) root->SetName(qzDirUtils::ExtractFileBaseName(utf8Path));
      renameSpatialsAndMaterials(root.get());
    }
  }
  mReader->clearObjects();
  return loaded;
}

bool qzVrmlMeshDriver::saveMeshes(const tObjects&, qzIoDevice&, qzProgressNotifierInterface*,
                                  const qzVariant::qzVariantMapImpl&, bool) const {
  return false;
}

bool qzVrmlMeshDriver::saveMeshes(const tObjects& objects, const std::string& path,
                                  qzProgressNotifierInterface* notifier,
                                  const qzVariant::qzVariantMapImpl&, bool append) const {
  // The writer's state and the error list live in the driver, which the mesh
  // manager shares between callers: one save at a time.
  const std::lock_guard<std::mutex> saving(mSaveInUse);
  clearErrorMessages();
  if (objects.size() != 1) return false;
  if (append) {
    std::fputs("qzMiniVrmlMeshDriver::saveMeshes : appending is not supported\n", stdout);
    std::fflush(stdout);
    return false;
  }
  qzObject* object = objects.front().get();
  if (!object || !object->IsDerived(qzSpatial::TYPE)) return false;
  const std::string utf8Path =
      qzStringUtils::convertCharset(path, qzStringUtils::LOCAL_CODEPAGE, qzStringUtils::UTF8);
  bool created = false;
  const bool saved =
      saveScene(*static_cast<qzSpatial*>(object), utf8Path, mForceCompression, notifier, created);
  // What was written so far goes; a path the save could not open, or one
  // that is no regular file (a device, a pipe), was never ours to remove.
  if (!saved && created) qzDirUtils::RemoveFileUtf8(utf8Path);
  return saved;
}

bool qzVrmlMeshDriver::saveScene(qzSpatial& root, const std::string& path, bool compress,
                                 qzProgressNotifierInterface* notifier, bool& created) const {
  // The fall-back material is a clone, so that the save sees one state of
  // it; without a default material, a freshly built one.
  qzRttiInterface* clone = nullptr;
  if (mDefaultMaterial && !mDefaultMaterial->Clone(clone)) {
    const qzPointer<qzRttiInterface> dropped(clone);
    clone = nullptr;
  }
  mSaveContext->mFallbackMaterial =
      clone ? static_cast<qzMaterialState*>(clone) : new qzMaterialState();
  const bool saved = mSaveContext->save(root, path, compress, notifier, created);
  mSaveContext->reset();
  mSaveContext->mFallbackMaterial = nullptr;
  return saved;
}

void qzVrmlMeshDriver::setDefaultMaterial(qzMaterialState* material) {
  mDefaultMaterial = material;
}

void qzVrmlMeshDriver::setMaterialNamingScheme(const std::string& prefix) {
  mSaveContext->mMaterialNamePrefix =
      tSaveContext::validPrefix(prefix, tSaveContext::kDefaultMaterialNamePrefix);
}

void qzVrmlMeshDriver::setSpatialNamingScheme(const std::string& prefix) {
  mSaveContext->mSpatialNamePrefix =
      tSaveContext::validPrefix(prefix, tSaveContext::kDefaultSpatialNamePrefix);
}

bool qzVrmlMeshDriver::shouldRemoveMeshTransformIfPossible() const {
  return mSaveContext->mRemoveMeshTransformIfPossible;
}

void qzVrmlMeshDriver::setRemoveMeshTransformIfPossible(bool remove) {
  mSaveContext->mRemoveMeshTransformIfPossible = remove;
}

bool qzVrmlMeshDriver::shouldWriteTextures() const { return mSaveContext->mWriteTextures; }

void qzVrmlMeshDriver::setWriteTexturesEnabled(bool enabled) {
  mSaveContext->mWriteTextures = enabled;
}

qzPointer<qzMaterialState>
qzVrmlMeshDriver::createMaterial(const std::string& name,
                                 const qzPointer<qzMaterialState>& source) {
  const qzPointer<qzMaterialState> material = new qzMaterialState();
  if (source) {
    qzRttiInterface* target = material.get();
    source->Clone(target);
  }
  material->SetName(name);
  return material;
}

qzSpatial* qzVrmlMeshDriver::copyNode(qzSpatial* spatial) const {
  // A geometry's copy shares the source's buffers, bound and states (the
  // clone already carries the transformations and the homogeneous world
  // matrix).
  return CopySpatialTree(spatial, [](qzSpatial& copy, qzSpatial& source) {
    if (!copy.IsDerived(qzBaseGeometry::TYPE) || !source.IsDerived(qzBaseGeometry::TYPE)) return;
    auto& geometry = static_cast<qzBaseGeometry&>(copy);
    auto& original = static_cast<qzBaseGeometry&>(source);
    geometry.setVertexBuffer(original.getVertexBuffer().get());
    geometry.setIndexBuffer(original.getIndexBuffer().get());
    geometry.editModelBound().copyFrom(original.getModelBound());
    geometry.setDirty(qzSpatial::SF_RENDER_STATE, false, false);
    geometry.setMaterialState(original.editMaterialState(false), true);
    geometry.setTextureState(original.editTextureState(false), true);
  });
}

qzSpatial* qzVrmlMeshDriver::addXRefComponent(const std::string& path) const {
  auto* reference = new qzXRefNode();
  reference->setUtf8FilePath(path);
  reference->setLoaded(false);
  return reference;
}

qzSpatial* qzVrmlMeshDriver::instanciateComponent(qzSpatial* spatial) const {
  return spatial ? copyNode(spatial) : nullptr;
}

void qzVrmlMeshDriver::CameraToDriverOptions(const qzCamera* camera,
                                             qzVariant::qzVariantMapImpl& options) {
  if (!camera) return;
  options[kCameraPosition] = vectorText(camera->GetLocation());
  options[kCameraDirection] = vectorText(camera->GetDVector());
  options[kCameraUp] = vectorText(camera->GetUVector());
  options[kCameraRight] = vectorText(camera->GetRVector());
}

qzPointer<qzCamera>
qzVrmlMeshDriver::DriverOptionsToCamera(const qzVariant::qzVariantMapImpl& options) {
  qzPointer<qzCamera> camera;
  Wm4::Vector3<float> direction(0.0f, 0.0f, -1.0f);
  Wm4::Vector3<float> up(0.0f, 1.0f, 0.0f);
  Wm4::Vector3<float> right(1.0f, 0.0f, 0.0f);
  for (const auto& [name, value] : options) {
    std::string key = name;
    qzStringUtils::toLower(key);
    const bool position = key == kCameraPosition;
    Wm4::Vector3<float>* axis = key == kCameraDirection ? &direction
                                : key == kCameraUp      ? &up
                                : key == kCameraRight   ? &right
                                                        : nullptr;
    if (!position && !axis) continue;
    std::string text = value.toString();
    qzStringUtils::toLower(text);
    const std::vector<std::string> parts = qzStringUtils::Split(text, ';', false);
    if (parts.size() != 3) continue;
    if (!camera) camera = new qzCamera();
    const Wm4::Vector3<float> vector(numberOf(parts[0]), numberOf(parts[1]), numberOf(parts[2]));
    if (position) {
      camera->SetLocation(vector);
    } else {
      *axis = vector;
    }
  }
  if (camera) camera->SetAxes(direction, up, right);
  return camera;
}

} // namespace qz

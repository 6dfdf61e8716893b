/*
 * Builds a list of ready-made materials from a scene file and keeps their render states after the
 * scene's geometries are dropped. Loading walks the scene tree, makes one entry per geometry name,
 * then renames entries from a description file through a shared map of name to index. The entry
 * index is the handle for the getters and for the colour and tiling edits, which change the held
 * states in place. A sphere mesh is built during loading. Uploading the sphere's buffers and the
 * entries' textures is a separate step that has to follow loading, since it walks what loading
 * left behind.
 */
#include <KalKernel/MaterialLibrary.h>

#include <KalKernel/kalMaterialDescriptions.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzRendering/qzOpenGLEngine.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzFalloffTexture.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzResourceController.h>
#include <qzSceneGraph/qzStandardMesh.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <QFile>

#include <bit>
#include <cstdint>
#include <iostream>

namespace kal {

namespace {

void say(const char* line) { std::cout << line << std::endl; }

// Printed by the colour and tiling methods for an index out of range; the name, thumbnail and
// shading state getters give their fallback silently.
const char kInvalidIndex[] = "MaterialLibrary::updateThumbnail invalid parameters";

/// [0, 1]; NaN (an infinite factor times 0) counts as 0.
float clampUnit(float value) {
  // The negated comparison is what catches NaN: a comparison with NaN is false, so its negation is
  // true, whereas a test for value <= 0 would let NaN through.
  if (!(value > 0.0f)) return 0.0f;
  return value > 1.0f ? 1.0f : value;
}

/// The whole name, NULs included: a name read from a file may hold one.
QString nameOf(const qz::qzSpatial* spatial) {
  const std::string& name = spatial->GetName();
  return QString::fromUtf8(name.data(), int(name.size()));
}

/// Children of a node in index order, so that popping a stack visits them
/// in that order; empty slots left out.
void pushChildren(qz::qzSpatial* spatial, std::vector<qz::qzSpatial*>& stack) {
  if (!spatial->IsDerived(qz::qzNode::TYPE)) return;
  auto* node = static_cast<qz::qzNode*>(spatial);
  // Last child first: of A, B, C, C is pushed first and A is popped first. The order decides which
  // geometry wins in collectMaterialsForLibrary when two share a name.
  for (int i = node->getNbChildren() - 1; i >= 0; --i)
    if (qz::qzSpatial* child = node->getChild(i)) stack.push_back(child);
}

} // namespace

MaterialLibrary::MaterialLibrary() : mImages("library") {}

MaterialLibrary::~MaterialLibrary() {
  // The scene and the entries let go before the image library is purged, so that images held
  // through them no longer count as shared.
  mScene = nullptr;
  mEntries.clear();
  mImages.removeUnshared();
  mSphere = nullptr;
}

// Starts from an empty list, so a second call replaces the entries of the first. If the
// description file can't be read the result is false, but the entries stay loaded under their
// scene names.
bool MaterialLibrary::initializeMaterialLibrary(const QString& sceneFile,
                                                const QString& descriptionFile,
                                                const QString& unused) {
  mEntries.clear();
  std::map<QString, unsigned> names;
  if (!loadMaterials(sceneFile, unused, names)) return false;
  return loadMaterialDescriptions(descriptionFile, names);
}

bool MaterialLibrary::loadMaterials(const QString& sceneFile, const QString&,
                                    std::map<QString, unsigned>& names) {
  if (!qz::qzIoManager::exists()) return false;
  qz::qzPointer<qz::qzObject> loaded;
  // The local 8-bit encoding is UTF-8 here, as every path of the system.
  const std::string path = sceneFile.toLocal8Bit().toStdString();
  if (!qz::qzIoManager::edit().editMeshManager().loadMesh(loaded, path, nullptr, {}, &mImages,
                                                          nullptr))
    return false;
  if (!loaded || !loaded->IsDerived(qz::qzSpatial::TYPE)) return false;
  auto* scene = static_cast<qz::qzSpatial*>(loaded.get());
  scene->UpdateGS(true);
  mScene = scene;
  buildMapIndexByName(names);
  collectMaterialsForLibrary(scene, names);
  buildSphere();
  // The states live on in the entries; the geometries go.
  if (scene->IsDerived(qz::qzNode::TYPE)) static_cast<qz::qzNode*>(scene)->removeAllChildren();
  // Tested after the entries are collected and the scene emptied: a missing sphere makes the load
  // fail, yet the entries remain.
  if (!mSphere) return false;
  // The sphere's two buffers are taken out of dynamic resource control, as
  // initializeMaterialLibraryOnEngine uploads them itself.
  if (qz::qzVertexBuffer* vertices = mSphere->getVertexBuffer().get())
    vertices->setResourceState(qz::qzDynamicLoadingResource::DRS_UNCONTROLLED);
  if (qz::qzIndexBuffer* indices = mSphere->getIndexBuffer().get())
    indices->setResourceState(qz::qzDynamicLoadingResource::DRS_UNCONTROLLED);
  return true;
}

// Leaves mSphere null when the generator gives no mesh, which loadMaterials then reports as a
// failed load.
void MaterialLibrary::buildSphere() {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  for (int set = 0; set < 4; ++set) attributes.SetTCoordChannels(set, 2);
  const qz::qzStandardMesh generator(attributes, false, nullptr);
  mSphere = generator.Sphere(10, 20, 10.0f);
  if (!mSphere) return;
  mSphere->UpdateMS(false, false, -2);
  mSphere->UpdateGS(true);
  mSphere->checkRenderable(true);
  mSphere->checkRenderable(false);
  mSphere->SetCastShadow(true);
  mSphere->setDirty(64, true, false);
}

// emplace keeps the index already there, so of two entries with one name the first answers, the
// same rule as in collectMaterialsForLibrary.
void MaterialLibrary::buildMapIndexByName(std::map<QString, unsigned>& names) const {
  for (std::size_t i = 0; i < mEntries.size(); ++i) names.emplace(mEntries[i].name, unsigned(i));
}

// Visits the tree depth first in child order. A later geometry whose name is already in the map is
// skipped, even if its material differs. A geometry without a material state makes no entry and
// does not use up its name.
void MaterialLibrary::collectMaterialsForLibrary(qz::qzSpatial* spatial,
                                                 std::map<QString, unsigned>& names) {
  // An explicit stack: a deep scene from a file must not exhaust the call
  // stack.
  std::vector<qz::qzSpatial*> stack;
  if (spatial) stack.push_back(spatial);
  while (!stack.empty()) {
    qz::qzSpatial* current = stack.back();
    stack.pop_back();
    if (current->IsDerived(qz::qzBaseGeometry::TYPE)) {
      auto* geometry = static_cast<qz::qzBaseGeometry*>(current);
      if (qz::qzMaterialState* material = geometry->editMaterialState(false)) {
        const QString name = nameOf(geometry);
        // The name is mapped before the entry is appended, so the current size is the index the
        // entry will get: with 3 entries present, the new one is mapped to 3.
        if (names.emplace(name, unsigned(mEntries.size())).second) {
          LibraryEntry entry;
          entry.name = name;
          entry.materialState = material;
          entry.textureState = geometry->editTextureState(false);
          // The specular colour as loaded stays the reference for changeMaterialColor, so repeated
          // colour changes do not build on each other's result.
          entry.originalColor = material->getSpecular();
          mEntries.push_back(std::move(entry));
        }
      }
    }
    pushChildren(current, stack);
  }
}

// An entry takes the translated text, while the map is rekeyed with the untranslated value of the
// line. A later line can therefore rename the entry again by that value.
bool MaterialLibrary::loadMaterialDescriptions(const QString& descriptionFile,
                                               std::map<QString, unsigned>& names) {
  QFile file(descriptionFile);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return readMaterialDescriptions(file, names, [this](unsigned index, const QString& name) {
    if (index < mEntries.size()) mEntries[index].name = name;
  });
}

// Gives the first triangle mesh with exactly this name in depth-first child order, or null. The
// pointer is borrowed from the tree.
qz::qzTriMesh* MaterialLibrary::findThumbnail(const QString& name, qz::qzSpatial* spatial) {
  std::vector<qz::qzSpatial*> stack;
  if (spatial) stack.push_back(spatial);
  while (!stack.empty()) {
    qz::qzSpatial* current = stack.back();
    stack.pop_back();
    if (current->IsDerived(qz::qzTriMesh::TYPE) && nameOf(current) == name)
      return static_cast<qz::qzTriMesh*>(current);
    pushChildren(current, stack);
  }
  return nullptr;
}

void MaterialLibrary::finalizeMaterialLibrary() {
  mSphere = nullptr;
  mEntries.clear();
  mImages.removeUnshared();
}

// The result is a reference, so the fallback has to be an object that outlives the call. For a
// valid index it points into mEntries and ends with the entry.
const QString& MaterialLibrary::getMaterialName(int index) const {
  static const QString none;
  return index >= 0 && index < getLibraryCount() ? mEntries[std::size_t(index)].name : none;
}

unsigned MaterialLibrary::getThumbnail(int index) const {
  return index >= 0 && index < getLibraryCount() ? mEntries[std::size_t(index)].thumbnail : 0u;
}

// On false both outputs keep their former values. On true the texture may still be null, since a
// geometry can have a material without textures.
bool MaterialLibrary::_getShadingState(int index, qz::qzMaterialState*& material,
                                       qz::qzTextureState*& texture) const {
  if (index < 0 || index >= getLibraryCount()) return false;
  material = mEntries[std::size_t(index)].materialState.get();
  texture = mEntries[std::size_t(index)].textureState.get();
  return true;
}

// The first standard texture answers. 0 also stands for a bad index, a missing texture state and a
// state without a standard texture.
int MaterialLibrary::getTilingValue(int index) const {
  if (index < 0 || index >= getLibraryCount()) {
    say(kInvalidIndex);
    return 0;
  }
  qz::qzTextureState* state = mEntries[std::size_t(index)].textureState.get();
  if (!state) return 0;
  for (int i = 0; i < state->getNbTexture(); ++i) {
    const qz::qzTexture* texture = state->getTexture(std::uint32_t(i));
    if (texture && texture->getCompoundType() == qz::qzTexture::CT_STANDARD)
      return texture->getTiling();
  }
  return 0;
}

// Diffuse takes the new colour as it is; specular takes its hue at the mean brightness of the
// original specular. With an original of (0.5, 0.5, 0.5) and a new colour of (0.2, 0.4, 0.6), the
// means are 0.5 and 0.4, the factor is 1.25 and the specular becomes (0.25, 0.5, 0.75).
bool MaterialLibrary::changeMaterialColor(int index, const Wm4::ColorRGB& color) {
  if (index < 0 || index >= getLibraryCount()) {
    say(kInvalidIndex);
    return false;
  }
  LibraryEntry& entry = mEntries[std::size_t(index)];
  if (!entry.materialState) {
    say("MaterialLibrary::changeMaterialColor null state");
    return false;
  }
  // Two different thirds, summed in this order: stored colours were made so.
  const float thirdBelow = std::bit_cast<float>(std::uint32_t(0x3EAAAAAAu));
  // This is the float nearest to 1/3; thirdBelow is its direct neighbour underneath.
  const float thirdAbove = std::bit_cast<float>(std::uint32_t(0x3EAAAAABu));
  const Wm4::ColorRGB& original = entry.originalColor;
  const float originalMean = ((original[1] + original[0]) + original[2]) * thirdBelow;
  const float newMean = ((color[1] + color[0]) + color[2]) * thirdAbove;
  Wm4::ColorRGB specular(0.0f, 0.0f, 0.0f);
  // A colour of mean 0 cannot be scaled to the original's mean: black, not
  // the NaN of a division by zero.
  if (newMean != 0.0f) {
    const float factor = originalMean / newMean;
    // Clamping can lower the mean: pure red (1, 0, 0) has mean 1/3, so an original mean of 0.5
    // gives factor 1.5, and red is cut from 1.5 to 1.
    for (int c = 0; c < 3; ++c) specular[c] = clampUnit(color[c] * factor);
  }
  entry.materialState->setSpecular(specular);
  entry.materialState->setDiffuse(color);
  return true;
}

// True when at least one standard texture took the value. Mix, falloff and cube textures are
// passed over, and so are the maps inside them.
bool MaterialLibrary::changeMaterialTiling(int index, int tiling) {
  if (index < 0 || index >= getLibraryCount()) {
    say(kInvalidIndex);
    return false;
  }
  qz::qzTextureState* state = mEntries[std::size_t(index)].textureState.get();
  if (!state) return false;
  bool changed = false;
  for (int i = 0; i < state->getNbTexture(); ++i) {
    qz::qzTexture* texture = state->editTexture(std::uint32_t(i));
    if (!texture || texture->getCompoundType() != qz::qzTexture::CT_STANDARD) continue;
    texture->setTiling(tiling);
    changed = true;
  }
  return changed;
}

// Without an OpenGL engine or a hardware renderer this returns without uploading. A missing
// resource controller does not stop the upload.
void MaterialLibrary::initializeMaterialLibraryOnEngine(qzDMRenderer* renderer) {
  if (!renderer || !dynamic_cast<qz::qzOpenGLEngine*>(renderer->getEngine())) return;
  qz::qzHardwareRendererInterface* hardware = qz::qzRendererInterface::GetHardwareRenderer();
  if (!hardware) return;
  qz::qzResourceController* controller = renderer->getResourceController();
  if (mSphere) {
    if (qz::qzVertexBuffer* vertices = mSphere->getVertexBuffer().get())
      hardware->loadGPUData(vertices, false);
    if (qz::qzIndexBuffer* indices = mSphere->getIndexBuffer().get())
      hardware->loadGPUData(indices, false);
  }
  // Accepts null because a compound texture may have empty map slots. The controller is told to
  // leave the texture alone before the data goes up.
  const auto upload = [&](qz::qzTexture* texture) {
    if (!texture) return;
    if (controller) controller->setResourceUncontrolled(texture);
    hardware->loadGPUData(texture, true);
  };
  for (LibraryEntry& entry : mEntries) {
    qz::qzTextureState* state = entry.textureState.get();
    if (!state) continue;
    for (int i = 0; i < state->getNbTexture(); ++i) {
      qz::qzTexture* texture = state->editTexture(std::uint32_t(i));
      if (!texture) continue;
      // A compound texture is drawn from its maps: they are uploaded, it
      // is not.
      const std::int32_t compound = texture->getCompoundType();
      // The type tag and the real class have to agree. A texture tagged as a mix that is no
      // qzMixTexture ends in the last branch and is uploaded as itself, as cube textures are.
      auto* mix =
          compound == qz::qzTexture::CT_MIX ? dynamic_cast<qz::qzMixTexture*>(texture) : nullptr;
      auto* falloff = compound == qz::qzTexture::CT_FALLOFF
                          ? dynamic_cast<qz::qzFalloffTexture*>(texture)
                          : nullptr;
      if (mix) {
        upload(mix->getMap1().get());
        upload(mix->getMap2().get());
        upload(mix->getMixMap().get());
      } else if (falloff) {
        upload(falloff->getMap1().get());
        upload(falloff->getMap2().get());
      } else {
        upload(texture);
      }
    }
  }
}

} // namespace kal

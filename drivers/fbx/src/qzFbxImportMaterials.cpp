// Materials, textures and metadata of an import: one scene-graph object per
// SDK material, texture file and metadata object, shared by every node that
// uses it.

#include "qzFbxImportContextData.h"

#include <qzFBX/qzFBXMeshDriver.h>

#include <fbxsdk/fbxsdk.h>

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qz {

namespace {

// Names that readNodeMetadata compares, exactly and case-sensitively, with those of a node's
// metadata objects; an object with another name is ignored.
const char* const kComponentMetadataName = "com.3davavi:componentmetadata";
const char* const kInstanceMetadataName = "com.3davavi:instancemetadata";
const char* const kDefinitionMetadataName = "com.3davavi:instancedefinitionid";

// No preferred pixel format: the image keeps the file's.
constexpr auto kAnyPixelFormat = qzImage::FormatMode(36);

Wm4::ColorRGB colour(const FbxDouble3& value) {
  return Wm4::ColorRGB(float(value[0]), float(value[1]), float(value[2]));
}

// Clones a texture and returns null when that fails or gives another type. The pointer comes back
// bare, so the caller has to put it in a qzPointer at once.
qzTexture* copyOf(const qzTexture& texture) {
  qzRttiInterface* clone = nullptr;
  if (texture.Clone(clone) && clone && clone->IsDerived(qzTexture::TYPE)) return static_cast<qzTexture*>(clone);
  // Takes hold of a clone that cannot be used, so that it is released on return; a null clone is
  // fine here.
  const qzPointer<qzRttiInterface> dropped(clone);
  return nullptr;
}

} // namespace

// Replaces the inherited entries only when the node has material slots of its own; with none, the
// caller's list stays as it came in. The result has exactly one entry per slot, in slot order,
// because convertMesh picks entries by the material index of the polygons.
void qzFbxImportContext::tData::collectNodeMaterials(FbxNode& node, std::vector<tMaterialEntry>& entries) {
  const int count = node.GetMaterialCount();
  if (count <= 0) return;
  entries.clear();
  for (int i = 0; i < count; ++i) {
    FbxSurfaceMaterial* material = node.GetMaterial(i);
    if (!material || !material->GetClassId().Is(FbxSurfacePhong::ClassId)) {
      // A missing or non-Phong material still takes up its slot: skipping it would shift the later
      // ones, so that polygons of material 2 would get the entry of material 3. Lambert materials
      // land here too, since FbxSurfacePhong derives from the Lambert class and not the reverse.
      entries.push_back(tMaterialEntry{defaultMaterial, nullptr, {}});
      continue;
    }
    auto cached = materialCache.find(material);
    // Built on the first meeting only. The copies handed out later point to the same material and
    // texture state, which is why applyMaterialEntry must not freely change them.
    if (cached == materialCache.end()) cached = materialCache.emplace(material, buildMaterialEntry(*material)).first;
    entries.push_back(cached->second);
  }
}

qzFbxImportContext::tData::tMaterialEntry qzFbxImportContext::tData::buildMaterialEntry(FbxSurfaceMaterial& source) {
  // Valid only because collectNodeMaterials has checked the class; another caller would have to do
  // the same.
  auto& phong = static_cast<FbxSurfacePhong&>(source);
  tMaterialEntry entry;
  entry.material = new qzMaterialState();
  entry.material->SetName(source.GetName());
  entry.material->setEmissive(colour(phong.Emissive.Get()));
  entry.material->setDiffuse(colour(phong.Diffuse.Get()));
  // FBX gives transparency, the material state opacity: a factor of 0.25 becomes an alpha of 0.75.
  entry.material->setAlpha(1.0f - float(phong.TransparencyFactor.Get()));
  entry.material->setShininess(float(phong.Shininess.Get()));

  std::vector<qzPointer<qzTexture>> textures;
  const FbxProperty channel = source.FindProperty(FbxLayerElement::sTextureChannelNames[0], true);
  if (channel.IsValid()) {
    // Counts textures of every class, while the loop fetches by position among the file textures
    // alone. With three textures of which two are files, index 2 gives null and is skipped.
    const int count = channel.GetSrcObjectCount(FbxCriteria::ObjectType(FbxTexture::ClassId));
    for (int i = 0; i < count; ++i) {
      auto* file =
          static_cast<FbxFileTexture*>(channel.GetSrcObject(FbxCriteria::ObjectType(FbxFileTexture::ClassId), i));
      if (!file) continue;
      const qzPointer<qzImage> image = loadTextureImage(file->GetFileName());
      if (!image) continue;
      const FbxString uvSet = file->UVSet.Get();
      // The texture carries its UV-set name as its own name for now; the last loop moves it to
      // uvSetNames and puts the image name in its place.
      qzPointer<qzTexture> texture = new qzTexture(uvSet.Buffer(), image.get(), qzTexture::CT_STANDARD, true);
      texture->setBaseTexType(qzTexture::DIFFUSE);
      // -1 marks a texture not yet bound to a UV channel. The channel depends on the UV sets of
      // the mesh, so applyMaterialEntry chooses it.
      texture->SetChannel(-1);
      texture->SetFilterType(qzTexture::LINEAR);
      texture->SetWrapType(0, file->GetWrapModeU() == FbxTexture::eClamp ? qzTexture::CLAMP : qzTexture::REPEAT);
      texture->SetWrapType(1, file->GetWrapModeV() == FbxTexture::eClamp ? qzTexture::CLAMP : qzTexture::REPEAT);
      texture->SetUVOffset(Wm4::Vector2<float>(float(file->GetTranslationU()), float(file->GetTranslationV())));
      textures.push_back(texture);
    }
  }
  // Without a usable texture the entry keeps a null texture state, and applyMaterialEntry then
  // sets the material alone.
  if (textures.empty()) return entry;
  entry.textures = new qzTextureState(std::uint32_t(textures.size()));
  entry.textures->SetName(source.GetName());
  for (std::size_t k = 0; k < textures.size(); ++k) {
    qzTexture& texture = *textures[k];
    entry.textures->editTextureArray()[k] = &texture;
    // Has to come before the SetName below, which overwrites the UV-set name. One name is pushed
    // per texture, so index k means the same slot in both lists.
    entry.uvSetNames.push_back(texture.GetName());
    if (const qzImage* image = texture.GetImage()) texture.SetName(image->GetName());
  }
  return entry;
}

// Returns the image for a file name, loading it once per path. The cache key is the path after
// slashes are unified and the folder is added: with the folder "/m", both "tex\a.png" and
// "tex/a.png" become "/m/tex/a.png".
qzPointer<qzImage> qzFbxImportContext::tData::loadTextureImage(const std::string& fileName) {
  std::string path = fileName;
  qzStringUtils::ReplaceAllOccurences(path, "\\", "/");
  if (qzDirUtils::IsPathRelativeUtf8(path)) path = fileFolder + "/" + path;
  if (const auto cached = imageCache.find(path); cached != imageCache.end()) return cached->second;
  // Only the load call takes the local code page; the cache key, image name and error message are
  // made from the unconverted path.
  const std::string local = qzStringUtils::convertCharset(path, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
  qzPointer<qzImage> image;
  if (!qzIoManager::get().getImageIOManager().loadImage(image, local, qzDirUtils::ExtractFileBaseName(path),
                                                        kAnyPixelFormat) ||
      !image) {
    // Not cached, so that every texture naming the file reports it.
    driver.addErrorMessage(2, -1, path);
    // The caller skips this texture and goes on with the material's others.
    return nullptr;
  }
  imageCache.emplace(path, image);
  return image;
}

// Gives a geometry its material and textures, with each texture's channel matched to the mesh's UV
// sets by name. The texture state is shared between geometries, so it is used as it is while the
// channels agree and cloned when one differs.
void qzFbxImportContext::tData::applyMaterialEntry(qzBaseGeometry& geometry, const tMaterialEntry& entry,
                                                   const std::array<std::string, 4>& uvSetNames) {
  geometry.setMaterialState(entry.material.get(), true);
  if (qzTextureState* state = entry.textures.get()) {
    std::vector<qzPointer<qzTexture>> bound;
    bool copied = false;
    for (int k = 0; k < state->getNbTexture(); ++k) {
      qzTexture* texture = state->editTexture(std::uint32_t(k));
      if (!texture) continue;
      const std::string& name = std::size_t(k) < entry.uvSetNames.size() ? entry.uvSetNames[std::size_t(k)] : "";
      int channel = 0;
      for (int j = 0; j < 4; ++j)
        if (uvSetNames[std::size_t(j)] == name) {
          // Channels count from 1, and 0 means that no set has the name: a match at uvSetNames[1]
          // gives channel 2.
          channel = j + 1;
          break;
        }
      // The first geometry to use the texture fixes its channel for all that share it.
      if (texture->GetChannel() == -1) {
        texture->SetChannel(channel);
        bound.emplace_back(texture);
      } else if (texture->GetChannel() == channel) {
        bound.emplace_back(texture);
      } else if (qzPointer<qzTexture> copy = copyOf(*texture)) {
        // An earlier geometry relies on the channel already set. If that is 1 and this mesh has
        // the set in third place, a copy gets channel 3 and the shared texture stays at 1.
        copy->SetChannel(channel);
        bound.push_back(copy);
        copied = true;
      }
    }
    qzPointer<qzTextureState> applied = state;
    qzRttiInterface* clone = nullptr;
    // The copies go into a cloned state, as writing them to the shared one would change the
    // geometries that already hold it. If cloning fails, the shared state is applied.
    if (copied && state->Clone(clone) && clone && clone->IsDerived(qzTextureState::TYPE)) {
      applied = static_cast<qzTextureState*>(clone);
      const std::size_t slots = std::min(bound.size(), std::size_t(applied->getNbTexture()));
      for (std::size_t k = 0; k < slots; ++k) applied->editTextureArray()[k] = bound[k].get();
    } else if (clone) {
      const qzPointer<qzRttiInterface> dropped(clone);
    }
    geometry.setTextureState(applied.get(), true);
  }
  geometry.setDirty(qzSpatial::SF_RENDER_STATE, true, false);
}

// Attaches the component and instance metadata found among the node's source objects. Component
// metadata is shared between nodes through semanticCache, while the instance metadata object is
// made anew for each node and only its definition id is shared.
void qzFbxImportContext::tData::readNodeMetadata(FbxNode& node, qzSpatial* spatial) {
  if (!spatial) return;
  const FbxCriteria criteria = FbxCriteria::ObjectType(FbxObjectMetaData::ClassId);
  const int count = node.GetSrcObjectCount(criteria);
  if (count <= 0) return;
  qzPointer<qzSemanticMetaData> semantic;
  qzPointer<qzInstanceMetaData> instance;
  for (int i = 0; i < count; ++i) {
    const FbxObject* object = node.GetSrcObject(criteria, i);
    if (!object) continue;
    const char* name = object->GetName();
    if (std::strcmp(name, kComponentMetadataName) == 0) {
      qzPointer<qzSemanticMetaData>& cached = semanticCache[object];
      if (!cached) {
        cached = new qzSemanticMetaData();
        readMetadataProperties(*object, cached->edit());
      }
      semantic = cached;
    } else if (std::strcmp(name, kDefinitionMetadataName) == 0) {
      // Definition and instance objects may come in either order; whichever is first creates the
      // one object that both fill.
      if (!instance) instance = new qzInstanceMetaData(nullptr);
      // The first node to meet this definition object stores its own id in the cache, and later
      // nodes take that id, which marks them as instances of the same definition.
      qzPointer<qzInstanceDefId>& definition = definitionCache[object];
      if (definition)
        instance->setInstanceDefId(definition.get());
      else
        definition = instance->getInstanceDefId();
    } else if (std::strcmp(name, kInstanceMetadataName) == 0) {
      if (!instance) instance = new qzInstanceMetaData(nullptr);
      readMetadataProperties(*object, instance->editInstanceMd());
    }
  }
  spatial->setMetadata(semantic.get());
  spatial->setMetadata(instance.get());
}

void qzFbxImportContext::tData::readMetadataProperties(const FbxObject& object, qzVariant::qzVariantMapImpl& map) {
  // Walks the whole property tree, nested levels included, and stores the values in one flat map
  // under each property's own name.
  for (FbxProperty property = object.RootProperty.GetFirstDescendent(); property.IsValid();
       property = object.RootProperty.GetNextDescendent(property)) {
    qzVariant value;
    // Integer types are all widened to 64 bits and floats to double, so readers of the map meet
    // fewer types.
    switch (property.GetPropertyDataType().GetType()) {
      case eFbxUInt: value = qzVariant(std::int64_t(property.Get<FbxUInt>())); break;
      case eFbxLongLong: value = qzVariant(std::int64_t(property.Get<long>())); break;
      case eFbxULongLong: value = qzVariant(std::int64_t(property.Get<unsigned long>())); break;
      case eFbxBool: value = qzVariant(property.Get<bool>()); break;
      case eFbxInt: value = qzVariant(std::int64_t(property.Get<int>())); break;
      case eFbxFloat: value = qzVariant(double(property.Get<float>())); break;
      case eFbxDouble: value = qzVariant(property.Get<double>()); break;
      case eFbxDouble2: {
        const FbxDouble2 v = property.Get<FbxDouble2>();
        const double values[2] = {v[0], v[1]};
        value = qzVariant(values, 2);
        break;
      }
      case eFbxDouble3: {
        const FbxDouble3 v = property.Get<FbxDouble3>();
        const double values[3] = {v[0], v[1], v[2]};
        value = qzVariant(values, 3);
        break;
      }
      case eFbxDouble4: {
        const FbxDouble4 v = property.Get<FbxDouble4>();
        const double values[4] = {v[0], v[1], v[2], v[3]};
        value = qzVariant(values, 4);
        break;
      }
      case eFbxString: {
        const FbxString text = property.Get<FbxString>();
        value = qzVariant(std::string(text.Buffer(), text.Size()));
        break;
      }
      // Continues the for loop, not the switch: a property of another type, such as a compound,
      // adds no entry, but its descendants are still visited.
      default: continue;
    }
    map.multiInsertAndDestroy(property.GetNameAsCStr(), value, false);
  }
}

} // namespace qz

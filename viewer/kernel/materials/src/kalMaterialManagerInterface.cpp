/*
 * Keeps a registry of materials by id, each with its render states, name, type and linked
 * geometric instances, and emits signals when materials are created, renamed, deleted or cleared.
 * Links are held in both directions, from instance to materials and from material to instances,
 * and removals on the material side are postponed until its list is read or half of it is stale.
 * Creating, restoring and duplicating meet in instanciateMaterial; deleting ends in
 * removeIfUnused, which refuses while instances are linked. Calls about the material library are
 * passed to mLibrary, which has to be initialized before it is uploaded to the engine.
 */
#include <KalKernel/kalMaterialManagerInterface.h>

#include <qzSceneGraph/qzTexture.h>

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <iostream>

namespace kal {

namespace {

void say(const char* line) { std::cout << line << std::endl; }

// Gives getDMGeometricInstancesFromMaterial something to refer to for an unknown id, as it returns
// a reference.
const std::vector<qzDMGeometricInstanceId>& noInstances() {
  static const std::vector<qzDMGeometricInstanceId> empty;
  return empty;
}

} // namespace

// Prepares a default state but registers nothing: the default id enters the registry through
// instanciateDefaultMaterial.
kalMaterialManagerInterface::kalMaterialManagerInterface(qzDMIApplication* application, QObject* parent)
    : QObject(parent), mApplication(application) {
  mDefaultMaterialState = new qz::qzMaterialState();
  mDefaultMaterialState->SetName("DefaultMaterial");
  mDefaultMaterialState->setDiffuse(Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
  mDefaultMaterialState->setSpecular(Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
  mDefaultMaterialState->setAmbient(Wm4::ColorRGB(0.1f, 0.1f, 0.1f));
  mDefaultMaterialState->setSpecularLevel(0.04f);
  mDefaultMaterialState->setShininess(60.0f);
}

kalMaterialManagerInterface::~kalMaterialManagerInterface() {
  mLibrary.finalizeMaterialLibrary();
  // This class's own clear, not a derived one: the derived part is gone.
  kalMaterialManagerInterface::clearMaterialManager();
  mDefaultMaterialState = nullptr;
}

void kalMaterialManagerInterface::clearRegistry() {
  mMaterials.clear();
  mInstanceLinks.clear();
  // Numbering starts over, so the next new id is the default id plus one. Ids handed out before
  // the clear will be given again, and a holder of old ids has to drop them.
  mIdCounter = MaterialId::defaultMaterial.mId;
  mCurrentMaterialId = MaterialId::null;
}

// The signal comes after the clearing, so a slot already finds the registry empty.
void kalMaterialManagerInterface::clearMaterialManager() {
  clearRegistry();
  emit materialCleared();
}

void kalMaterialManagerInterface::finalize(qzDMIApplication*) {}

bool kalMaterialManagerInterface::initializeMaterialManager(const QString& sceneFile, const QString& descriptionFile,
                                                            const QString& unused) {
  return mLibrary.initializeMaterialLibrary(sceneFile, descriptionFile, unused);
}

void kalMaterialManagerInterface::initializeOnEngine(qzDMRenderer* renderer) {
  mLibrary.initializeMaterialLibraryOnEngine(renderer);
}

void kalMaterialManagerInterface::changeLibraryColor(unsigned index, const Wm4::ColorRGB& color) {
  (void)mLibrary.changeMaterialColor(int(index), color);
}

void kalMaterialManagerInterface::changeLibraryTiling(unsigned index, int tiling) {
  (void)mLibrary.changeMaterialTiling(int(index), tiling);
}

// A material's type is a position in this list. Entries keep their number when the list is
// replaced, and the labels already written into the states are not rebuilt.
void kalMaterialManagerInterface::setMaterialTypes(const std::vector<QString>& types) {
  if (&types != &mMaterialTypes) mMaterialTypes = types;
}

// Callers check the type with validType first, because the list is indexed without a bound check.
// -1 selects the name for an unknown type. "Oak" with a type named "Wood" gives "Oak-Wood".
QString kalMaterialManagerInterface::label(const QString& name, int type) const {
  const QString& typeName = type == -1 ? mUnknownTypeName : mMaterialTypes[std::size_t(type)];
  return QStringLiteral("%1-%2").arg(name).arg(typeName);
}

// The texture state gets the same label with a suffix, for instance "Oak-Wood_Texture". Either
// state may be null.
void kalMaterialManagerInterface::renameMaterials(const QString& label, qz::qzMaterialState* material,
                                                  qz::qzTextureState* texture) {
  const std::string name = label.toUtf8().toStdString();
  if (material) material->SetName(name);
  if (texture) texture->SetName(name + "_Texture");
}

// Registers the states under the given id, or under the next number when the id is null. The
// states are renamed before the map can refuse a taken id, which is why _restoreMaterial and
// _duplicateMaterial test the id before they call this.
MaterialId kalMaterialManagerInterface::instanciateMaterial(qz::qzMaterialState* material, qz::qzTextureState* texture,
                                                            const QString& name, int type, MaterialId id) {
  // A type outside the names has no label: refused before any change.
  if (!validType(type)) return MaterialId::null;
  if (id == MaterialId::null) id = _getNextMaterialId();
  MaterialEntry entry;
  entry.id = id;
  entry.materialState = material;
  entry.textureState = texture;
  entry.name = name;
  entry.type = type;
  renameMaterials(label(name, type), material, texture);
  if (!mMaterials.emplace(id, std::move(entry)).second) {
    say("kalMaterialManager::instanciateMaterial failed, could not add to map");
    return MaterialId::null;
  }
  // Emitted once the entry is in the map, so a slot can look the new id up.
  emit materialInstanciated(id);
  return id;
}

// Uses the fixed default id and type -1. While a default material is registered, a further call
// leaves that entry in place.
void kalMaterialManagerInterface::instanciateDefaultMaterial(qz::qzMaterialState* material, qz::qzTextureState* texture,
                                                             const QString& name) {
  (void)instanciateMaterial(material, texture, name, -1, MaterialId::defaultMaterial);
}

// Puts states back under an id the caller already has. mIdCounter does not move, so an id above it
// would clash once the counter gets there. A refused type also gives false, as the returned id
// then differs.
bool kalMaterialManagerInterface::_restoreMaterial(MaterialId id, const qz::qzPointer<qz::qzMaterialState>& material,
                                                   const qz::qzPointer<qz::qzTextureState>& texture, const QString& name,
                                                   int type) {
  if (mMaterials.count(id) != 0) return false;
  return instanciateMaterial(material.get(), texture.get(), name, type, id) == id;
}

// Copies the states, not the links: the duplicate starts without instances. The new id is tested
// before the copying, so a taken one costs no clone.
MaterialId kalMaterialManagerInterface::_duplicateMaterial(MaterialId source, MaterialId newId) {
  if (mMaterials.count(newId) != 0) return MaterialId::null;
  const auto found = mMaterials.find(source);
  if (found == mMaterials.end()) return MaterialId::null;
  const MaterialEntry& entry = found->second;
  qz::qzRttiInterface* materialCopy = nullptr;
  if (entry.materialState) entry.materialState->Clone(materialCopy);
  // The pointers hold the copies until the registration takes its own.
  const qz::qzPointer<qz::qzMaterialState> material = static_cast<qz::qzMaterialState*>(materialCopy);
  qz::qzRttiInterface* textureCopy = nullptr;
  // A state that could not be copied is no duplicate.
  if (entry.materialState && !material) return MaterialId::null;
  if (entry.textureState && !CloneTextureState(entry.textureState.get(), textureCopy)) return MaterialId::null;
  const qz::qzPointer<qz::qzTextureState> texture = static_cast<qz::qzTextureState*>(textureCopy);
  const QString name = incrementName(entry.name);
  const int type = entry.type;
  return instanciateMaterial(material.get(), texture.get(), name, type, newId);
}

void kalMaterialManagerInterface::_setMaterialName(MaterialId id, const QString& name) {
  const auto found = mMaterials.find(id);
  // Returning on an unchanged name keeps a slot that writes the same name back from setting off
  // the signal again.
  if (found == mMaterials.end() || found->second.name == name) return;
  found->second.name = name;
  renameMaterials(name, found->second.materialState.get(), found->second.textureState.get());
  emit materialNameChanged(name, id);
}

// The type is part of the label, so the states are renamed with it. An unknown id or an invalid
// type changes nothing.
void kalMaterialManagerInterface::setMaterialType(MaterialId id, int type) {
  const auto found = mMaterials.find(id);
  if (found == mMaterials.end() || !validType(type)) return;
  found->second.type = type;
  renameMaterials(label(found->second.name, type), found->second.materialState.get(), found->second.textureState.get());
}

// Swaps the states and the type under the same id; the name, the thumbnail and the linked
// instances stay. A null texture drops the former one.
bool kalMaterialManagerInterface::replaceMaterialStates(MaterialId id, qz::qzMaterialState* material,
                                                        qz::qzTextureState* texture, int type) {
  const auto found = mMaterials.find(id);
  if (found == mMaterials.end() || !validType(type)) return false;
  MaterialEntry& entry = found->second;
  // qzPointer takes the new object before it lets the old one go, so a
  // state given back to its own entry survives.
  entry.materialState = material;
  entry.textureState = texture;
  entry.type = type;
  renameMaterials(label(entry.name, type), material, texture);
  return true;
}

// Moves the linked instances to the default material first, then removes the entry. If an instance
// is still linked after that, the material stays and the result is false.
bool kalMaterialManagerInterface::_deleteMaterial(MaterialId id) {
  auto found = mMaterials.find(id);
  if (found == mMaterials.end()) return false;
  // A copy, because reassigning an instance may unlink it and so change the entry's own list while
  // the loop runs.
  const std::vector<qzDMGeometricInstanceId> instances = linkedInstances(found->second);
  for (const qzDMGeometricInstanceId& instance : instances) setDMInstanceMaterial(instance, MaterialId::defaultMaterial);
  // The derived manager may have changed the registry meanwhile: looked up
  // again.
  return removeIfUnused(id, "kalMaterialManager::_deleteMaterial failed, instances are linked to material");
}

bool kalMaterialManagerInterface::_deleteEmptyMaterial(MaterialId id) {
  return removeIfUnused(id, "kalMaterialManager::_deleteEmptyMaterial failed, instances are linked to material");
}

bool kalMaterialManagerInterface::removeIfUnused(MaterialId id, const char* linkedLine) {
  const auto found = mMaterials.find(id);
  if (found == mMaterials.end()) return false;
  // Read through linkedInstances, so that instances already unlinked but still in the raw list do
  // not block the deletion.
  if (!linkedInstances(found->second).empty()) {
    say(linkedLine);
    return false;
  }
  mMaterials.erase(found);
  // The entry is gone by now: a slot that asks for this id gets the answers for an unknown
  // material.
  emit materialDeleted(id);
  return true;
}

void kalMaterialManagerInterface::clearMaterialInstances() {
  for (auto& [id, entry] : mMaterials) {
    entry.instances.clear();
    // The marks have to go with the list. A mark of 5 left on an emptied list would hide the same
    // instance when it is linked again at a position below 5.
    entry.unlinked.clear();
  }
  mInstanceLinks.clear();
}

MaterialId kalMaterialManagerInterface::_getNextMaterialId() { return MaterialId(++mIdCounter); }

// An instance may be linked to several materials, and linking it twice to the same one has no
// effect. Both directions are written here together.
void kalMaterialManagerInterface::addDMInstanceToMaterial(qzDMGeometricInstanceId instance, MaterialId material) {
  const auto entry = mMaterials.find(material);
  if (entry == mMaterials.end()) {
    // A link to an unregistered material would answer an id without states
    // that no delete clears.
    say("kalMaterialManager::addDMInstanceToMaterial material not found");
    return;
  }
  // Indexing creates the list for a new instance, so it comes after the material check; an unknown
  // material would otherwise leave an empty list behind.
  std::vector<MaterialId>& links = mInstanceLinks[instance];
  if (std::find(links.begin(), links.end(), material) != links.end()) return;
  links.push_back(material);
  entry->second.instances.push_back(instance);
}

void kalMaterialManagerInterface::removeDMInstanceFromMaterial(qzDMGeometricInstanceId instance, MaterialId material) {
  // A material's list holds an instance exactly when the instance's links
  // hold the material.
  const auto links = mInstanceLinks.find(instance);
  // Nothing erased means there was no such link, so no mark is set and the entry's list stays as
  // it is.
  if (links == mInstanceLinks.end() || std::erase(links->second, material) == 0) return;
  if (links->second.empty()) mInstanceLinks.erase(links);
  const auto entry = mMaterials.find(material);
  if (entry == mMaterials.end()) return;
  // The list holds the instance as first linked, kind bits included: found
  // by its 30 bits when the list is next read.
  MaterialEntry& linked = entry->second;
  // The mark is the list's current length: earlier positions of this instance are stale, later
  // ones are new links. With the list A, B, removing A marks it with 2; linking A again gives A,
  // B, A, and the next read drops position 0 and keeps position 2.
  linked.unlinked[instance.mId & BaseId::kValueMask] = linked.instances.size();
  // Half the list unlinked: taken out now, which keeps the list's storage
  // within twice what it holds.
  if (2 * linked.unlinked.size() > linked.instances.size()) linkedInstances(linked);
}

// Takes the marked instances out in one pass and keeps the others in the order they were linked.
// Postponing this lets many removals share one pass instead of searching the list for each.
const std::vector<qzDMGeometricInstanceId>& kalMaterialManagerInterface::linkedInstances(MaterialEntry& entry) {
  if (entry.unlinked.empty()) return entry.instances;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entry.instances.size(); ++i) {
    const auto found = entry.unlinked.find(entry.instances[i].mId & BaseId::kValueMask);
    if (found != entry.unlinked.end() && i < found->second) continue;
    // kept is at most i, so the write does not run ahead of the read.
    entry.instances[kept++] = entry.instances[i];
  }
  entry.instances.resize(kept);
  entry.unlinked.clear();
  return entry.instances;
}

// Gives the copied state its own standard textures, so that a tiling set on one of them does not
// reach the original. Mix, falloff and cube textures are left as the state's clone has them. The
// output is written on success alone.
bool kalMaterialManagerInterface::CloneTextureState(const qz::qzTextureState* state, qz::qzRttiInterface*& copy) {
  if (!state) return false;
  qz::qzRttiInterface* target = nullptr;
  if (!state->Clone(target) || !target) return false;
  auto* cloned = static_cast<qz::qzTextureState*>(target);
  for (int i = 0; i < cloned->getNbTexture(); ++i) {
    const qz::qzTexture* original = state->getTexture(std::uint32_t(i));
    if (!original || original->getCompoundType() != qz::qzTexture::CT_STANDARD) continue;
    qz::qzRttiInterface* textureCopy = nullptr;
    if (!original->Clone(textureCopy) || !textureCopy) {
      // A copy still sharing that texture would be taken for a full one:
      // dropped (it has no reference yet, one taken and released deletes it).
      cloned->IncrementReferences();
      cloned->DecrementReferences();
      return false;
    }
    auto* texture = static_cast<qz::qzTexture*>(textureCopy);
    // The image itself is shared by both textures; the cast is needed because the original is
    // reached through a const pointer.
    texture->SetImage(const_cast<qz::qzImage*>(original->GetImage()));
    (*cloned)[std::uint32_t(i)] = texture;
  }
  copy = cloned;
  return true;
}

// Null has two meanings: an unknown id, which prints a line, or a registered material without a
// state, which does not.
const qz::qzMaterialState* kalMaterialManagerInterface::getMaterialState(MaterialId id) const {
  const auto found = mMaterials.find(id);
  if (found == mMaterials.end()) {
    say("kalMaterialManager::changeMaterialFromMaterialLibrary error, unknown material");
    return nullptr;
  }
  return found->second.materialState.get();
}

const qz::qzTextureState* kalMaterialManagerInterface::getTextureState(MaterialId id) const {
  const auto found = mMaterials.find(id);
  if (found == mMaterials.end()) {
    say("kalMaterialManager::changeMaterialFromMaterialLibrary error, unknown material");
    return nullptr;
  }
  return found->second.textureState.get();
}

// Unlike the library's _getShadingState, this sets both outputs to null when it fails. On success
// either one may still be null.
bool kalMaterialManagerInterface::_getMaterialsFromId(MaterialId id, qz::qzMaterialState*& material,
                                                      qz::qzTextureState*& texture) const {
  const auto found = mMaterials.find(id);
  if (found == mMaterials.end()) {
    material = nullptr;
    texture = nullptr;
    return false;
  }
  material = found->second.materialState.get();
  texture = found->second.textureState.get();
  return true;
}

QString kalMaterialManagerInterface::getMaterialName(MaterialId id) const {
  const auto found = mMaterials.find(id);
  return found == mMaterials.end() ? QString() : found->second.name;
}

// -2 marks an unknown id, since -1 is already the type of a material whose type is unknown.
int kalMaterialManagerInterface::getMaterialType(MaterialId id) const {
  const auto found = mMaterials.find(id);
  return found == mMaterials.end() ? -2 : found->second.type;
}

unsigned kalMaterialManagerInterface::getMaterialThumbnail(MaterialId id) const {
  const auto found = mMaterials.find(id);
  return found == mMaterials.end() ? 0u : found->second.thumbnail;
}

// Black answers for an unknown id and for a missing state, so it can't be told from a material
// that is really black.
const Wm4::ColorRGB& kalMaterialManagerInterface::getDiffuseColor(MaterialId id) const {
  const auto found = mMaterials.find(id);
  if (found == mMaterials.end() || !found->second.materialState) return Wm4::ColorRGB::BLACK;
  return found->second.materialState->getDiffuse();
}

// Const for the caller, yet reading may compact the list. The reference shows later links and
// unlinks, so copy the list before changing links in a loop over it.
const std::vector<qzDMGeometricInstanceId>& kalMaterialManagerInterface::getDMGeometricInstancesFromMaterial(
    MaterialId id) const {
  const auto found = mMaterials.find(id);
  return found == mMaterials.end() ? noInstances() : linkedInstances(found->second);
}

void kalMaterialManagerInterface::getMaterialIds(std::vector<MaterialId>& ids) const {
  ids.clear();
  if (ids.capacity() < mMaterials.size()) ids.reserve(mMaterials.size());
  for (const auto& [id, entry] : mMaterials) ids.push_back(id);
}

// With several links the oldest one left answers; without a link the result is the null id.
MaterialId kalMaterialManagerInterface::getMaterialIdFromGeometricInstance(const qzDMGeometricInstanceId& instance) const {
  const auto found = mInstanceLinks.find(instance);
  return found == mInstanceLinks.end() || found->second.empty() ? MaterialId::null : found->second.front();
}

// Compares the state objects by address, not by content, and both have to match. A null texture
// matches an entry without one.
MaterialId kalMaterialManagerInterface::getIndexByMaterial(const qz::qzMaterialState* material,
                                                           const qz::qzTextureState* texture) const {
  for (const auto& [id, entry] : mMaterials)
    if (entry.materialState.get() == material && entry.textureState.get() == texture) return id;
  return MaterialId::null;
}

// Strips the trailing digits and goes one past the highest number in use for that base. For
// "Oak02" with "Oak", "Oak01" and "Oak02" registered, the base is "Oak", the three propose 1, 2
// and 3, and the result is "Oak03".
QString kalMaterialManagerInterface::incrementName(const QString& name) const {
  const QString base = QCoreApplication::translate("KalMaterialManager", "material");
  QString result = name;
  while (!result.isEmpty() && result.back().isDigit()) result.chop(1);
  // A name made of digits alone, or an empty one, falls back to the translated word.
  if (result.isEmpty()) result = base;
  int b = 0;
  for (const auto& [id, entry] : mMaterials) {
    if (!entry.name.startsWith(result)) continue;
    QString rest = entry.name;
    rest.remove(result);
    if (rest.isEmpty()) {
      b = std::max(b, 1);
      continue;
    }
    bool ok = false;
    const int n = rest.toInt(&ok, 10);
    // The bound keeps n + 1 from overflowing. A rest that is no number, as in "Oakwood", is
    // ignored.
    if (ok && n < INT_MAX) b = std::max(b, n + 1);
  }
  // No registered name proposed a number, so the base is used without one.
  if (b == 0) return result;
  return result + (b < 10 ? QStringLiteral("0") : QString()) + QString::number(b);
}

// Files a material's description under its hash, where materials with the same hash collect in one
// list. A state already in the registered set is refused, so a shared state is filed once. False
// also covers a null material and a texture tree over the record bound.
bool kalMaterialManagerInterface::AddMaterial(MaterialId id, const qz::qzPointer<qz::qzMaterialState>& material,
                                              const qz::qzPointer<qz::qzTextureState>& texture,
                                              std::map<int, std::vector<std::pair<MaterialId, kalMaterialInfo>>>& byHash,
                                              std::set<qz::qzObject*>& registered) {
  if (!material) return false;
  if (!registered.insert(material.get()).second) return false;
  if (texture && !registered.insert(texture.get()).second) return false;
  kalMaterialInfo info;
  info.setMaterial(material.get());
  if (texture && !info.setTextureState(texture.get())) return false;
  // The hash is taken before emplace_back moves the description away. Its top four bits are clear,
  // so the conversion to int gives no negative key.
  byHash[int(info.buildHash())].emplace_back(id, std::move(info));
  return true;
}

} // namespace kal

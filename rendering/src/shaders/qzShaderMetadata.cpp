/*
 * Maps base shader names to the item shader names that stand for them, as metadata that can be
 * saved, loaded, compared and cloned. Load, Save and GetDiskUsed share one layout, the base class
 * part, a count and then pairs of strings, and must be changed together.
 */
#include <qzRendering/qzShaderMetadata.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

namespace qz {

const qzRtti qzShaderMetadata::TYPE("qzCore.qzShaderMetadata", &qzMetadataInterface::TYPE);

qzShaderMetadata::qzShaderMetadata() : qzMetadataInterface(1) {}
qzShaderMetadata::~qzShaderMetadata() = default;
const qzRtti& qzShaderMetadata::GetType() const { return TYPE; }

void qzShaderMetadata::registerShader(const std::string& baseName, const std::string& itemName) {
  // emplace keeps an existing entry, so the first registration of a base name wins.
  mShaderMap.emplace(baseName, itemName);
}

// Returns a reference into this object, to an empty member if the name is unknown; Load
// invalidates references to entries by clearing the map.
const std::string& qzShaderMetadata::getItemShaderName(const std::string& baseName) const {
  const auto at = mShaderMap.find(baseName);
  return at == mShaderMap.end() ? mEmptyName : at->second;
}

void qzShaderMetadata::Load(qzBaseStream& stream, qzLink* link) {
  qzMetadataInterface::Load(stream, link);
  mShaderMap.clear();
  std::int32_t count = 0;
  stream.Read(count);
  // Each entry holds two lengths at least; the strings check their bytes.
  if (!stream.checkRemaining(count, 8, "shader metadata entries")) return;
  for (std::int32_t i = 0; i < count && !stream.isStreamError(); ++i) {
    std::string base, item;
    stream.Read(base);
    stream.Read(item);
    // Checked again after reading, so that a half-read pair is not stored.
    if (stream.isStreamError()) break;
    mShaderMap.emplace(std::move(base), std::move(item));
  }
}

void qzShaderMetadata::Save(qzBaseStream& stream) const {
  qzMetadataInterface::Save(stream);
  stream.Write(std::int32_t(mShaderMap.size()));
  for (const auto& [base, item] : mShaderMap) {
    stream.Write(base);
    stream.Write(item);
  }
}

int qzShaderMetadata::GetDiskUsed(const qzBaseStream& stream) const {
  // The 4 is the count and the 8 the two string lengths: one entry "base" and "item" adds 4 + 8 +
  // 4 + 4 = 20 bytes.
  int size = qzMetadataInterface::GetDiskUsed(stream) + 4;
  for (const auto& [base, item] : mShaderMap) size += 8 + int(base.size()) + int(item.size());
  return size;
}

bool qzShaderMetadata::Equals(const qzRttiInterface* other) const {
  const auto* shaders = dynamic_cast<const qzShaderMetadata*>(other);
  return shaders && shaders->mShaderMap == mShaderMap && qzMetadataInterface::Equals(other);
}

// A null target is created here; a target of another type is refused unchanged.
bool qzShaderMetadata::Clone(qzRttiInterface*& target) const {
  if (!target) target = new qzShaderMetadata();
  else if (!target->IsDerived(TYPE)) return false;
  if (target != this) static_cast<qzShaderMetadata*>(target)->mShaderMap = mShaderMap;
  return qzMetadataInterface::Clone(target);
}

qzRttiInterface* qzShaderMetadata::Factory(qzBaseStream& stream) {
  auto* object = new qzShaderMetadata();
  object->Load(stream, new qzLink(object));
  return object;
}

void qzShaderMetadata::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzShaderMetadata::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz

/*
 * Keeps an array of smart texture pointers that is rebuilt to its exact size at each add or
 * remove. A new array comes in through replaceArray, so the pointer and the count change together.
 * In reading, Load sizes the array and queues one reference per slot; Link then fills the slots in
 * the same order and looks up the images in the stream's catalogue. Saving writes the count and
 * one key per slot, null slots included.
 */
#include <qzSceneGraph/qzTextureState.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

#include "../core/qzStreamFactory.h"

#include <climits>

namespace qz {

const qzRtti qzTextureState::TYPE("qzCore.qzTextureState", &qzGlobalState::TYPE);

qzTextureState::qzTextureState() = default;

qzTextureState::qzTextureState(std::uint32_t count)
    : mTextures(count > 0 ? new tTexturePtr[count] : nullptr), mCount(count) {}

qzTextureState::~qzTextureState() {
  DetachAllControllers();
  replaceArray(nullptr, 0);
}

const qzRtti& qzTextureState::GetType() const { return TYPE; }

const qzTexture* qzTextureState::getTexture(std::uint32_t index) const {
  return index < mCount ? mTextures[index].get() : nullptr;
}

qzTexture* qzTextureState::editTexture(std::uint32_t index) { return index < mCount ? mTextures[index].get() : nullptr; }

// Takes ownership of `textures`, which is null or a new[] array other than the current one. The
// old array is freed here, so callers copy the slots they keep beforehand.
void qzTextureState::replaceArray(tTexturePtr* textures, std::uint32_t count) {
  delete[] mTextures;
  mTextures = textures;
  mCount = count;
}

void qzTextureState::addTexture(qzTexture* texture) {
  auto* textures = new tTexturePtr[mCount + 1];
  for (std::uint32_t i = 0; i < mCount; ++i) textures[i] = mTextures[i];
  // A null texture still takes a slot and counts in mCount.
  textures[mCount] = texture;
  replaceArray(textures, mCount + 1);
}

void qzTextureState::removeTexture(std::uint32_t index) {
  if (index >= mCount) return;
  // Removing the only slot leaves a null array. Index 1 of a, b, c leaves a, c.
  auto* textures = mCount > 1 ? new tTexturePtr[mCount - 1] : nullptr;
  for (std::uint32_t i = 0, out = 0; i < mCount; ++i)
    if (i != index) textures[out++] = mTextures[i];
  replaceArray(textures, mCount - 1);
}

void qzTextureState::removeTexture(const qzTexture* texture) {
  bool held = false;
  // At least one slot must match, or the copy below would need one more slot than it allocates.
  // Removing t from a, t, t, b gives a, b, null.
  for (std::uint32_t i = 0; i < mCount && !held; ++i) held = mTextures[i].get() == texture;
  if (!held) return;
  // One slot fewer, whatever the number of slots the texture held: the
  // slots past the kept textures stay null.
  auto* textures = mCount > 1 ? new tTexturePtr[mCount - 1] : nullptr;
  for (std::uint32_t i = 0, out = 0; i < mCount; ++i)
    if (mTextures[i].get() != texture) textures[out++] = mTextures[i];
  replaceArray(textures, mCount - 1);
}

void qzTextureState::setTextureArray(tTexturePtr* textures, int count) {
  replaceArray(textures, count > 0 ? std::uint32_t(count) : 0);
}

// ------------------------------------------------------------------ persistence

void qzTextureState::Save(qzBaseStream& stream) const {
  qzObject::Save(stream);
  stream.Write(mCount);
  for (std::uint32_t i = 0; i < mCount; ++i) stream.Write(static_cast<const qzRttiInterface*>(mTextures[i].get()));
}

int qzTextureState::GetDiskUsed(const qzBaseStream& stream) const {
  // Summed in 64 bits: 4 bytes for the count and 8 per key, so 3 textures add 28. A total above
  // INT_MAX answers -1 instead of wrapping.
  const std::int64_t size = std::int64_t(qzObject::GetDiskUsed(stream)) + 4 + 8 * std::int64_t(mCount);
  return size > INT_MAX ? -1 : int(size);
}

void qzTextureState::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  std::uint32_t count = 0;
  stream.Read(count);
  replaceArray(nullptr, 0);
  // The count is checked before memory is allocated for it. A refused one leaves the state without
  // slots, as the old array is gone by now.
  if (!stream.checkRemaining(std::int64_t(count), 8, "texture keys")) return;
  if (count > 0) replaceArray(new tTexturePtr[count], count);
  for (std::uint32_t i = 0; i < count; ++i) {
    qzRttiInterface* key = nullptr;
    stream.Read(key);
    // Null keys are queued too, because Link takes one id for each slot.
    stream.addObjectReference(link, key);
  }
}

void qzTextureState::Link(qzBaseStream& stream, qzLink* link) {
  qzObject::Link(stream, link);
  const qzCatalog<qzImage>& catalog = stream.GetImgCatalog();
  for (std::uint32_t i = 0; i < mCount; ++i) {
    // The id is taken before the kind is tested, so a wrong object costs only its own slot and the
    // next slots stay in step.
    qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
    mTextures[i] = object && object->IsDerived(qzTexture::TYPE) ? static_cast<qzTexture*>(object) : nullptr;
    qzTexture* texture = mTextures[i].get();
    if (!texture) continue;
    // A name set on the state wins over the texture's own and is written to the texture. With
    // neither name the image is left alone.
    if (!mImageName.empty()) {
      texture->SetName(mImageName);
      texture->SetImage(catalog.find(mImageName));
    } else if (!texture->GetName().empty()) {
      texture->SetImage(catalog.find(texture->GetName()));
    }
  }
}

bool qzTextureState::Register(qzBaseStream& stream) const {
  if (!qzObject::Register(stream)) return false;
  for (std::uint32_t i = 0; i < mCount; ++i)
    if (mTextures[i]) mTextures[i]->Register(stream);
  return true;
}

bool qzTextureState::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzObject::Equals(other)) return false;
  const auto& state = *static_cast<const qzTextureState*>(other);
  return mCount == state.mCount && mImageName == state.mImageName;
}

bool qzTextureState::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzTextureState();
  if (!qzObject::Clone(target)) return false;
  auto& state = *static_cast<qzTextureState*>(target);
  if (&state == this) return true;
  // The slots are copied as pointers, so both states share the same textures afterwards.
  auto* textures = mCount > 0 ? new tTexturePtr[mCount] : nullptr;
  for (std::uint32_t i = 0; i < mCount; ++i) textures[i] = mTextures[i];
  state.replaceArray(textures, mCount);
  return true;
}

qzRttiInterface* qzTextureState::Factory(qzBaseStream& stream) { return loadFromStream<qzTextureState>(stream); }
// Files Factory under the type's name; UnRegisterFactory has to use the same name to take it out.
void qzTextureState::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzTextureState::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz

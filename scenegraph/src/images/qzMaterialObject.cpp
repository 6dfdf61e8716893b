/*
 * Pairs a material state with a texture state so that pairs can be ordered and used as keys. Order
 * goes by address, not content, so two states with the same values are different keys. The Ptr
 * class also holds one reference on each non-null state from construction to destruction, while
 * both classes compare through the same function.
 */
#include <qzSceneGraph/qzMaterialObject.h>

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzTextureState.h>

#include <functional>
#include <utility>

namespace qz {

namespace {

/// Lexicographic on the two addresses, material state first (std::less is
/// a total order on pointers).
bool keyLess(const void* materialA, const void* textureA, const void* materialB, const void* textureB) {
  // The texture decides only between pairs that share a material.
  if (materialA != materialB) return std::less<const void*>()(materialA, materialB);
  return std::less<const void*>()(textureA, textureB);
}

template <class T> void reference(T* object) {
  if (object) object->IncrementReferences();
}

template <class T> void unreference(T* object) {
  if (object) object->DecrementReferences();
}

/// References the new state before releasing the old one; nothing for the
/// same object.
template <class T> void assign(T*& slot, T* object) {
  if (slot == object) return;
  reference(object);
  // The slot holds the new state before the old one is released, since that release may destroy
  // it.
  unreference(std::exchange(slot, object));
}

} // namespace

bool qzMaterialObject::operator<(const qzMaterialObject& other) const {
  return keyLess(mMaterialState, mTextureState, other.mMaterialState, other.mTextureState);
}

qzMaterialObjectPtr::qzMaterialObjectPtr(qzMaterialState* material, qzTextureState* texture)
    : mMaterialState(material), mTextureState(texture) {
  reference(mMaterialState);
  reference(mTextureState);
}

qzMaterialObjectPtr::qzMaterialObjectPtr(const qzMaterialObjectPtr& other)
    : qzMaterialObjectPtr(other.mMaterialState, other.mTextureState) {}

// A move copies: the source keeps its states and its references, and releases them itself.
qzMaterialObjectPtr::qzMaterialObjectPtr(qzMaterialObjectPtr&& other)
    : qzMaterialObjectPtr(other.mMaterialState, other.mTextureState) {}

qzMaterialObjectPtr& qzMaterialObjectPtr::operator=(const qzMaterialObjectPtr& other) {
  assign(mMaterialState, other.mMaterialState);
  assign(mTextureState, other.mTextureState);
  return *this;
}

// The cast selects the copying assignment; without it this operator would call itself.
qzMaterialObjectPtr& qzMaterialObjectPtr::operator=(qzMaterialObjectPtr&& other) {
  return *this = static_cast<const qzMaterialObjectPtr&>(other);
}

qzMaterialObjectPtr::~qzMaterialObjectPtr() {
  unreference(mTextureState);
  unreference(mMaterialState);
}

bool qzMaterialObjectPtr::operator<(const qzMaterialObjectPtr& other) const {
  return keyLess(mMaterialState, mTextureState, other.mMaterialState, other.mTextureState);
}

} // namespace qz

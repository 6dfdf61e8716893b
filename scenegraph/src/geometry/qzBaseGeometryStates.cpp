#include <qzSceneGraph/qzBaseGeometry.h>

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzTextureState.h>

// The typed face of the two render states. The geometry keeps them through
// their common base, and only states of these two classes get in
// (setGlobalState, Link, the setters), so the casts hold.

namespace qz {

const qzMaterialState* qzBaseGeometry::getMaterialState() const {
  return static_cast<const qzMaterialState*>(mMaterialState.get());
}

const qzTextureState* qzBaseGeometry::getTextureState() const {
  return static_cast<const qzTextureState*>(mTextureState.get());
}

qzMaterialState* qzBaseGeometry::editMaterialState(bool markDirty) {
  if (markDirty) markStates();
  return static_cast<qzMaterialState*>(mMaterialState.get());
}

qzTextureState* qzBaseGeometry::editTextureState(bool markDirty) {
  if (markDirty) markStates();
  return static_cast<qzTextureState*>(mTextureState.get());
}

void qzBaseGeometry::setMaterialState(qzMaterialState* state, bool markDirty) {
  mMaterialState = state;
  if (markDirty) markStates();
}

void qzBaseGeometry::setTextureState(qzTextureState* state, bool markDirty) {
  mTextureState = state;
  if (markDirty) markStates();
}

} // namespace qz

#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

class qzMaterialState;
class qzTextureState;

/// A material state and a texture state taken together as one ordered key
/// (either may be null), not referenced. Ordered by the material state's
/// address, then the texture state's.
class QZSCENEGRAPH_EXPORT qzMaterialObject {
public:
  qzMaterialObject(qzMaterialState* material = nullptr, qzTextureState* texture = nullptr)
      : mMaterialState(material), mTextureState(texture) {}
  qzMaterialObject(const qzMaterialObject&) = default;
  qzMaterialObject& operator=(const qzMaterialObject&) = default;
  qzMaterialObject(qzMaterialObject&&) = default;
  qzMaterialObject& operator=(qzMaterialObject&&) = default;

  bool operator<(const qzMaterialObject& other) const;

  qzMaterialState* mMaterialState;
  qzTextureState* mTextureState;
};

/// The same key holding one reference on each non-null state (the texture
/// state released first). Copies and moves both take references; assigning
/// references the new state before releasing the old one.
class QZSCENEGRAPH_EXPORT qzMaterialObjectPtr {
public:
  qzMaterialObjectPtr(qzMaterialState* material = nullptr, qzTextureState* texture = nullptr);
  qzMaterialObjectPtr(const qzMaterialObjectPtr& other);
  qzMaterialObjectPtr(qzMaterialObjectPtr&& other);
  qzMaterialObjectPtr& operator=(const qzMaterialObjectPtr& other);
  qzMaterialObjectPtr& operator=(qzMaterialObjectPtr&& other);
  ~qzMaterialObjectPtr();

  bool operator<(const qzMaterialObjectPtr& other) const;

  qzMaterialState* getMaterialState() const { return mMaterialState; }
  qzTextureState* getTextureState() const { return mTextureState; }

private:
  qzMaterialState* mMaterialState;
  qzTextureState* mTextureState;
};

} // namespace qz

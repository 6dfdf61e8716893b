#pragma once

#include <qzSceneGraph/qzControllerList.h>
#include <qzSceneGraph/qzGlobalState.h>
#include <qzSceneGraph/qzTexture.h>

#include <cstdint>
#include <string>

namespace qz {

/// The render state holding the ordered textures of a geometry (a slot may
/// be null). After linking it binds every texture to the stream's image of
/// its name (or of the state's image name, when set). Shared by reference
/// count; used by the thread that owns the scene.
///
/// Record after qzObject's part: the count (uint32), one object key per
/// slot (0 for a null slot). Load checks the count against the bytes left.
class QZSCENEGRAPH_EXPORT qzTextureState : public qzObjectWithControllerList<qzGlobalState> {
public:
  using tTexturePtr = qzPointer<qzTexture>;

  static const qzRtti TYPE;

  qzTextureState();
  /// count null slots.
  explicit qzTextureState(std::uint32_t count);
  ~qzTextureState() override;

  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return TEXTURE; }

  int getNbTexture() const { return int(mCount); }
  /// Null when index >= count.
  const qzTexture* getTexture(std::uint32_t index) const;
  qzTexture* editTexture(std::uint32_t index);
  /// Unchecked: index < count.
  tTexturePtr& operator[](std::uint32_t index) { return mTextures[index]; }
  const tTexturePtr& operator[](std::uint32_t index) const { return mTextures[index]; }
  /// Null without slots.
  tTexturePtr* editTextureArray() { return mTextures; }

  /// Appends a slot (null allowed).
  void addTexture(qzTexture* texture);
  /// Nothing when index >= count.
  void removeTexture(std::uint32_t index);
  /// Drops every slot holding the texture; a texture held n times leaves
  /// n - 1 null slots at the end.
  void removeTexture(const qzTexture* texture);
  /// Adopts a new[] array of `count` slots (the state frees it).
  void setTextureArray(tTexturePtr* textures, int count);

  /// When set, every texture is renamed to it and bound to its image after
  /// linking. Compared by Equals; neither stored nor cloned.
  const std::string& getImageName() const { return mImageName; }
  void setImageName(const std::string& name) { mImageName = name; }

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// Object parts, counts and image names; the textures are not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// The count and shared textures; not the image name or controllers.
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  void replaceArray(tTexturePtr* textures, std::uint32_t count);

  tTexturePtr* mTextures = nullptr;
  std::uint32_t mCount = 0;
  std::string mImageName;
};

} // namespace qz

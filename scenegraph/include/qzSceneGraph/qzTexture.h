#pragma once

#include <qzSceneGraph/qzBindable.h>
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzImageHandler.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzPhysicalTextureId.h>

#include <Wm4/ColorRGBA.h>
#include <Wm4/Vector2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

class qzTexture;

/// The loading snapshot of one texture, from which the rendering libraries
/// build GPU requests without the texture object.
class QZSCENEGRAPH_EXPORT qzTextureHandler : public qzDynamicLoadingResourceHandler {
public:
  qzTextureHandler() = default;
  explicit qzTextureHandler(const qzTexture& texture) { setTextureHandler(texture); }
  qzTextureHandler(const qzTextureHandler& other) : qzDynamicLoadingResourceHandler(other) {
    setTextureHandler(other);
  }
  qzTextureHandler& operator=(const qzTextureHandler& other) {
    setTextureHandler(other);
    return *this;
  }
  ~qzTextureHandler() override;
  void setTextureHandler(const qzTexture& texture);
  void setTextureHandler(const qzTextureHandler& other);
  std::uint32_t getResourceHandlerType() const override;

  /// The image's handler when it is a plain image handler, else none.
  std::unique_ptr<qzImageHandler> mImageHandler;
  std::int32_t mDimension = 0;
  std::int32_t mMipLevels = 0;
  float mAnisotropy = 1.0f;
  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
  std::int32_t mDepth = 0;
  /// 0 when the filter is 0 or 1; else 1 for a mip-map image, 2 otherwise.
  std::int32_t mMipMapMode = 0;
  std::int32_t mFormat = qzImage::IT_QUANTITY;
  /// 6: no filter.
  std::int32_t mFilter = 6;
  std::int32_t mWrap[3] = {4, 4, 4};
  Wm4::ColorRGBA mBorderColor = Wm4::ColorRGBA::BLACK;
};

/// How an image is applied to a surface: its role (texture type), sampling
/// filter, wraps, border colour, anisotropy, blend amount, coordinate
/// channel, UV offset and tiling. Textures that show one image in one base
/// role share one GPU texture through a qzPhysicalTextureId kept in the
/// hardware renderer's texture map; its CPU data is its image's.
///
/// The image is not in the record: Register writes it as an object of its
/// own before the texture, and readers bind textures to the stream's images
/// by name after loading (qzTextureState, qzFalloffTexture, qzMixTexture).
class QZSCENEGRAPH_EXPORT qzTexture : public qzObjectWithoutControllers<qzObject>, public qzDynamicLoadingResource {
public:
  enum FilterType : std::int32_t {
    NEAREST = 0,
    LINEAR = 1,
    NEAREST_NEAREST = 2,
    NEAREST_LINEAR = 3,
    LINEAR_NEAREST = 4,
    LINEAR_LINEAR = 5,
    MAX_FILTER_TYPES = 6
  };
  enum WrapType : std::int32_t { CLAMP = 0, REPEAT = 1, MIRRORED_REPEAT = 2, CLAMP_BORDER = 3, CLAMP_EDGE = 4 };
  /// Single bits: base types in the low byte, sub types (roles inside a mix
  /// or falloff texture) in the next.
  enum TexType : std::int32_t {
    DIFFUSE = 1,
    SELF_ILLUM = 2,
    SPECULAR = 4,
    SPECULAR_LEVEL = 8,
    BUMP = 16,
    REFLECTION = 32,
    OPACITY = 64,
    LIGHT = 128,
    MIX_FIRST = 512,
    MIX_SECOND = 1024,
    MIX_CACHE = 2048,
    FALLOFF_FIRST = 4096,
    FALLOFF_SECOND = 8192
  };
  enum CompoundTexture : std::int32_t {
    CT_STANDARD = 0,
    CT_MIX = 1,
    CT_FALLOFF = 2,
    CT_3D = 4,
    CT_CUBE = 6
  };
  /// 1 asks for spherical texture coordinates.
  enum TexCoordMode : std::int32_t { TCM_UV = 0, TCM_SPHERICAL = 1 };
  /// 0: an opacity map takes its opacity from the image's alpha channel.
  enum AlphaSource : std::int32_t { AS_ALPHA = 0, AS_LUMINANCE = 1, AS_NONE = 2 };

  static const qzRtti TYPE;
  static std::uint32_t msTextureID;
  static std::uint32_t msTextureHandlerID;
  static const char* const ms_aacFilterType[MAX_FILTER_TYPES];
  static const char* const ms_aacWrapType[5];
  /// The names at the type bit's position plus one; entries 0 and 9 empty.
  static const char* const ms_aaxTexType[15];

  qzTexture();
  /// Takes a reference to the image; the name is the given one, or the
  /// image's name when `name` is null. With `updateId` the physical id is
  /// attached at once (when a hardware renderer is installed).
  qzTexture(const char* name, qzImage* image, CompoundTexture compound = CT_STANDARD, bool updateId = true);
  ~qzTexture() override;

  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  /// The image first, then the texture itself.
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// Every sampling field; the image is not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// Every field but the physical id; the image is shared.
  bool Clone(qzRttiInterface*& target) const override;
  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }

  // The texture's own virtual operations.
  /// The GPU identifier held by the physical id; null without one.
  virtual qzResourceIdentifier* getIdentifier() const;
  /// Drops the physical id.
  virtual void release();
  /// Binds the physical id when it exists and is not bound yet.
  virtual void onLoad(qzBindable::tReleaseFunction callback, qzResourceIdentifier* identifier);
  /// Base type byte OR (the image's identifier shifted left by 16).
  virtual std::uint64_t getPhysicalIdIndex() const;
  /// Swaps the image reference, then updatePhysicalID.
  virtual void SetImage(qzImage* image);
  virtual qzImage* GetImage() { return mImage.get(); }
  virtual const qzImage* GetImage() const { return mImage.get(); }
  virtual void SetFilterType(FilterType filter) { mFilterType = filter; }
  /// The image's format and dimension (36 and 0 without an image).
  virtual qzImage::FormatMode getFormat() const;
  virtual int getDimension() const;
  /// The level count of a mip-map image, else 0.
  virtual int getMipNumber() const;
  /// Kinds with sub-maps append them and give true; a plain texture: false.
  virtual bool getResources(std::vector<qzDynamicLoadingResource*>& resources) const;

  // Dynamic loading: the CPU data is the image's.
  /// The physical id's identifier when shared, else the texture's own.
  std::uint64_t getResourceID() const override;
  qzDynamicLoadingResourceHandler* createHandler() const override;
  std::uint32_t getResourceType() const override { return msTextureID; }
  std::uint32_t getResourceHandlerType() const override { return msTextureHandlerID; }
  /// The image's CPU size times the share of a full mip chain, in single
  /// precision; 0 without an image.
  std::uint32_t getGPUSize() const override;
  bool isGPUResident() const override { return getIdentifier() != nullptr; }
  bool isGPUFreeable() const override { return GetReferences() == 1; }
  std::uint32_t getCPUSize() const override { return mImage ? mImage->getCPUSize() : 0; }
  bool isCPUResident() const override { return mImage && mImage->isCPUResident(); }
  bool isCPUFreeable() const override { return mImage && mImage->isCPUFreeable(); }
  std::string getTypeName() const override { return GetType().GetName(); }

  FilterType GetFilterType() const { return mFilterType; }
  std::int32_t getTexType() const { return mTexType; }
  std::int32_t getBaseTexType() const { return mTexType & 0xFF; }
  /// Replaces the low byte; base types 32 and 64 and the 3D compound type
  /// force filter 1.
  void setBaseTexType(std::int32_t type);
  std::int32_t getSubTexType() const { return mTexType & 0xFF00; }
  /// Keeps the low byte and ORs the value in.
  void setSubTexType(std::int32_t type);
  CompoundTexture getCompoundType() const { return mCompoundType; }
  void setCompoundType(CompoundTexture compound) { mCompoundType = compound; }
  TexCoordMode GetTexCoordMode() const { return mTexCoordMode; }
  void SetTexCoordMode(TexCoordMode mode) { mTexCoordMode = mode; }
  /// Axis 0 .. 2, unchecked.
  WrapType GetWrapType(int axis) const { return mWrapType[axis]; }
  void SetWrapType(int axis, WrapType wrap) { mWrapType[axis] = wrap; }
  AlphaSource GetAlphaSource() const { return mAlphaSource; }
  void SetAlphaSource(AlphaSource source) { mAlphaSource = source; }
  Wm4::ColorRGBA GetBorderColor() const { return mBorderColor; }
  void SetBorderColor(const Wm4::ColorRGBA& color) { mBorderColor = color; }
  float GetAnisotropyValue() const { return mAnisotropy; }
  void SetAnisotropyValue(float value) { mAnisotropy = value; }
  float GetAmount() const { return mAmount; }
  void SetAmount(float amount) { mAmount = amount; }
  int GetChannel() const { return mChannel; }
  void SetChannel(int channel) { mChannel = channel; }
  int getTiling() const { return mTiling; }
  void setTiling(int tiling) { mTiling = tiling; }
  const Wm4::Vector2<float>& GetUVOffset() const { return mUVOffset; }
  void SetUVOffset(const Wm4::Vector2<float>& offset) { mUVOffset = offset; }
  const qzPointer<qzImage>& GetImagePtr() const { return mImage; }
  const qzPointer<qzPhysicalTextureId>& GetPhysicalId() const { return mPhysicalId; }
  /// Swaps the reference; nothing is recomputed.
  void setPhysicalId(qzPhysicalTextureId* id) { mPhysicalId = id; }
  void SetBaptismName(const std::string& name) { SetName(name); }

  /// Attaches the physical id of getPhysicalIdIndex's key, when the texture
  /// has none and a hardware renderer is installed.
  void updatePhysicalID();

  /// The name of a single-bit type word; empty for any other value.
  static std::string GetStringTexName(std::int32_t type);
  /// A new texture on the catalogue's image of that name, or null.
  static qzTexture* Load(const std::string& name, const qzCatalog<qzImage>& catalog);

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();
  static bool RegisterRequests();

protected:
  /// The texture part of Clone and Equals for the kinds, other known to be
  /// a texture.
  void cloneTexturePart(qzTexture& target) const;
  bool equalsTexturePart(const qzTexture& other) const;
  /// Clone into a target of class T (a new one when null): false for a
  /// target of another class; the object and texture parts are copied.
  template <class T> bool cloneAs(qzRttiInterface*& target) const {
    if (target && !target->IsDerived(T::TYPE)) return false;
    if (!target) target = new T();
    if (!qzObject::Clone(target)) return false;
    cloneTexturePart(*static_cast<T*>(target));
    return true;
  }
  /// The GPU size of a full mip chain over a level 0 of cpuSize bytes and
  /// the given width, in single precision and truncated.
  static std::uint32_t fullMipChainSize(std::uint32_t cpuSize, int width);

private:
  void updateTexturePhysicalID();
  void updatePhysicalID(std::uint64_t key);

  FilterType mFilterType = LINEAR;
  std::int32_t mTexType = DIFFUSE;
  CompoundTexture mCompoundType = CT_STANDARD;
  TexCoordMode mTexCoordMode = TCM_UV;
  WrapType mWrapType[3] = {CLAMP_EDGE, CLAMP_EDGE, CLAMP_EDGE};
  AlphaSource mAlphaSource = AS_NONE;
  Wm4::ColorRGBA mBorderColor = Wm4::ColorRGBA::BLACK;
  float mAnisotropy = 1.0f;
  float mAmount = 1.0f;
  std::int32_t mChannel = 1;
  std::int32_t mTiling = 5;
  std::string mName;
  qzPointer<qzImage> mImage;
  Wm4::Vector2<float> mUVOffset{0.0f, 0.0f};
  qzPointer<qzPhysicalTextureId> mPhysicalId;
};

} // namespace qz

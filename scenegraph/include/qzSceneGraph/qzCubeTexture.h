#pragma once

#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzMipMapImageHandler.h>
#include <qzSceneGraph/qzTexture.h>

#include <cstdint>

namespace qz {

class qzCubeTexture;

/// The loading snapshot of a cube texture and its six faces (mip-map
/// images; a face of another kind gives an empty face handler).
class QZSCENEGRAPH_EXPORT qzCubeTextureHandler : public qzDynamicLoadingResourceHandler {
public:
  qzCubeTextureHandler() = default;
  explicit qzCubeTextureHandler(const qzCubeTexture& texture) { setCubeTextureHandler(texture); }
  void setCubeTextureHandler(const qzCubeTexture& texture);
  void setCubeTextureHandler(const qzCubeTextureHandler& other) { *this = other; }
  std::uint32_t getResourceHandlerType() const override;

  std::int32_t mDimension = 0;
  std::int32_t mMipLevels = 0;
  float mAnisotropy = 1.0f;
  std::int32_t mWrap[3] = {4, 4, 4};
  std::int32_t mFilter = 6;
  std::int32_t mFormat = qzImage::IT_QUANTITY;
  Wm4::ColorRGBA mBorderColor = Wm4::ColorRGBA::BLACK;
  qzMipMapImageHandler mFaces[6];
};

/// A texture of six face images (compound type 6). Every cube texture has
/// its own GPU texture: its physical key is built from its own identifier.
/// The faces are not in the record: a loaded cube texture has none until
/// they are set again, and Register skips absent faces.
class QZSCENEGRAPH_EXPORT qzCubeTexture : public qzTexture {
public:
  static const qzRtti TYPE;
  static std::uint32_t msCubeTextureHandlerID;

  qzCubeTexture();
  /// No main image and no physical id yet; takes a reference to each face.
  qzCubeTexture(const char* name, qzImage* const faces[6]);
  ~qzCubeTexture() override;

  const qzRtti& GetType() const override;
  /// The present faces, then the texture itself.
  bool Register(qzBaseStream& stream) const override;
  bool Equals(const qzRttiInterface* other) const override;
  bool Clone(qzRttiInterface*& target) const override;

  /// Base type byte OR (this texture's own identifier shifted left by 16).
  std::uint64_t getPhysicalIdIndex() const override;
  /// The faces stay: nothing.
  void SetImage(qzImage*) override {}
  /// Face 0's format, 0 without face 0.
  qzImage::FormatMode getFormat() const override;
  int getDimension() const override { return 2; }
  /// Six faces of a full mip chain of face 0's size; 0 without face 0.
  virtual std::uint32_t GetGPUSize() const;

  qzDynamicLoadingResourceHandler* createHandler() const override;
  std::uint32_t getResourceHandlerType() const override { return msCubeTextureHandlerID; }

  void SetImages(const qzPointer<qzImage> faces[6]);
  /// Face 0 .. 5, unchecked.
  const qzImage* getCubeImage(int face) const { return mFaces[face].get(); }
  qzImage* editCubeImage(int face) { return mFaces[face].get(); }
  const qzPointer<qzImage>* getCubeImages() const { return mFaces; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();
  static bool RegisterRequests();

private:
  qzPointer<qzImage> mFaces[6];
};

} // namespace qz

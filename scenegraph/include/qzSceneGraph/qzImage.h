#pragma once

#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzObject.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Wm4 {
class ColorRGBA;
}

namespace qz {

/// A one-, two- or three-dimensional block of pixels in one of 36 formats,
/// with a name. Its pixel bytes may stay in the scene file until needed
/// (dynamic loading) and come and go through the loader; format, bounds and
/// quantity stay.
///
/// Byte size: quantity times the format's bytes-per-pixel factor, truncated
/// (no rounding to compression blocks); pixel blocks are allocated 4 bytes
/// longer. The image owns its pixels (new[] blocks).
///
/// Record after qzObject's part: format, dimension, width, height, depth,
/// quantity (int32 each), then the byte-size pixel bytes. Load refuses a
/// format outside 0 .. 35 and a byte size beyond the bytes left, and enters
/// the image by name into the stream's image catalogue (the first image of
/// a name stays). A save whose pixels cannot be read sets the stream error.
class QZSCENEGRAPH_EXPORT qzImage : public qzDynamicLoadingResource, public qzObjectWithoutControllers<qzObject> {
public:
  enum FormatMode : std::int32_t {
    IT_RGB888 = 0,
    IT_RGBA8888,
    IT_DXT1,
    IT_DXT1_ALPHA,
    IT_DXT5,
    IT_RGB5_A1,
    IT_DEPTH16,
    IT_DEPTH24,
    IT_DEPTH32,
    IT_CUBE_RGB888,
    IT_CUBE_RGBA8888,
    IT_RGB32F,
    IT_RGBA32F,
    IT_RGB16F,
    IT_RGBA16F,
    IT_RGB16I,
    IT_RGBA16I,
    IT_RGBA32I,
    IT_RGBA16UI,
    IT_RGBA32UI,
    IT_INTENSITY8I,
    IT_INTENSITY16I,
    IT_INTENSITY16F,
    IT_INTENSITY32F,
    IT_RED8I,
    IT_RED16I,
    IT_RED32I,
    IT_RED8UI,
    IT_RED16UI,
    IT_RED32UI,
    IT_RED8UI_NORMALIZED,
    IT_RED16UI_NORMALIZED,
    IT_RED32UI_NORMALIZED,
    IT_RED32F,
    IT_JPG,
    IT_PNG,
    /// One past the last format: an image without a format.
    IT_QUANTITY
  };

  static const qzRtti TYPE;
  static std::uint32_t msImageID;
  static std::uint32_t msImageHandlerID;

  /// The image takes ownership of `data` (a new[] block, may be null).
  qzImage(FormatMode format, int width, int height, int depth, unsigned char* data, const char* name);
  qzImage(FormatMode format, int width, int height, unsigned char* data, const char* name);
  qzImage(FormatMode format, int width, unsigned char* data, const char* name);
  qzImage();
  ~qzImage() override;

  const qzRtti& GetType() const override;

  // Dynamic loading.
  std::uint64_t getResourceID() const override { return GetID(); }
  qzDynamicLoadingResourceHandler* createHandler() const override;
  std::uint32_t getResourceType() const override { return msImageID; }
  std::uint32_t getResourceHandlerType() const override { return msImageHandlerID; }
  std::uint32_t getGPUSize() const override { return 0; }
  bool isGPUResident() const override { return false; }
  bool isGPUFreeable() const override { return false; }
  std::uint32_t getCPUSize() const override { return std::uint32_t(GetByteSize()); }
  bool isCPUResident() const override { return mData != nullptr; }
  bool isCPUFreeable() const override { return GetReferences() == 1; }
  std::string getTypeName() const override { return TYPE.GetName(); }

  // Persistence.
  void Load(qzBaseStream& stream, qzLink* link) override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// Same family, equal object parts, formats, dimensions and quantities,
  /// and no pixel byte more than 2 apart (bounds are not compared).
  bool Equals(const qzRttiInterface* other) const override;
  /// Copies format, dimension, bounds, quantity and the resident pixels.
  bool Clone(qzRttiInterface*& target) const override;
  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }

  FormatMode GetFormat() const { return mFormat; }
  /// No conversion.
  void SetFormat(FormatMode format) { mFormat = format; }
  /// The name of this image's format; the image must have one (not 36).
  const std::string& GetFormatName() const;
  /// A copy of the name of any format; empty outside 0 .. 35.
  static std::string GetFormatName(int format);
  float GetBytesPerPixel() const { return GetBytesPerPixel(mFormat); }
  /// The factor of the format; 0 outside 0 .. 35.
  static float GetBytesPerPixel(int format);
  bool IsDepthImage() const { return mFormat >= IT_DEPTH16 && mFormat <= IT_DEPTH32; }

  int GetDimension() const { return mDimension; }
  /// Unchecked: i is 0, 1 or 2.
  int GetBound(int i) const { return mBound[i]; }
  /// Sets bound i, raises the dimension to i + 1 when lower and recomputes
  /// the quantity, counting every bound of 0 or less as 1.
  void SetBound(int i, int value);
  int GetQuantity() const { return mQuantity; }
  /// The count only.
  void SetQuantity(int quantity) { mQuantity = quantity; }
  int GetUncompressedQuantity() const { return mBound[0] * mBound[1]; }
  /// The bytes the data holds. DXT formats: whole 4 x 4 blocks over width
  /// and height (a partial block counts whole), 8 bytes each for IT_DXT1
  /// and 16 for IT_DXT1_ALPHA (stored as DXT5 blocks) and IT_DXT5, times
  /// the depth: the storage the block codec reads and writes. Other
  /// formats: ByteSize of the quantity.
  std::uint64_t GetByteSize() const;
  /// Quantity times the bytes-per-pixel factor, truncated; 0 for a negative
  /// quantity. The size of the pixel formats; DXT images need their bounds
  /// (GetByteSize, DxtByteSize).
  static std::uint64_t ByteSize(int format, std::int64_t quantity);
  /// The block storage of a DXT image of width x height (GetByteSize's
  /// rule, depth 1); 0 for a format without DXT blocks or a bound below 1.
  static std::uint64_t DxtByteSize(int format, int width, int height);

  unsigned char* GetData() { return mData.get(); }
  const unsigned char* GetData() const { return mData.get(); }
  /// Takes ownership of a new[] block (frees the previous one).
  void SetData(unsigned char* data) { mData.reset(data); }
  /// Address of pixel i: data + truncated i times the bytes per pixel.
  unsigned char* operator()(int i);
  /// When there is no data, allocates byte size + 4 bytes (not cleared).
  void AllocateData();

  /// One colour a pixel into `out` (quantity entries): RGB888, RGBA8888 and
  /// the depth formats; other formats write nothing.
  void CopyRGBA(Wm4::ColorRGBA* out) const;
  /// No colour array is made: null.
  Wm4::ColorRGBA* CreateRGBA() const { return nullptr; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();
  static bool RegisterRequests();
  static qzRequestInterfaceForDynamicResource* CreateImageCPULoadRequest(
      std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler);
  static qzRequestInterfaceForDynamicResource* CreateImageCPUDeleteRequest(
      std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler);
  static qzRequestInterfaceForDynamicResource* CreateImageCPULoadRequestResource(
      qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client);
  static qzRequestInterfaceForDynamicResource* CreateImageCPUDeleteRequestResource(
      qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client);

protected:
  /// The 36 format names, indexed by FormatMode.
  static const std::string ms_akFormatName[IT_QUANTITY];
  static const float ms_aiBytesPerPixel[IT_QUANTITY];

  /// The image part of Load, without entering the catalogue; false when the
  /// record is damaged (the stream error is set).
  bool loadImagePart(qzBaseStream& stream, qzLink* link);
  /// The image part of Clone into a target known to be an image.
  void cloneImagePart(qzImage& target) const;
  /// The image part of Equals, other known to be an image.
  bool equalsImagePart(const qzImage& other) const;

private:
  friend class qzImageCPULoadRequest;
  friend class qzImageCPUDeleteRequest;
  friend class qzMipMapImageCPULoadRequest;
  friend class qzMipMapImageCPUDeleteRequest;

  std::unique_ptr<unsigned char[]> mData;
  FormatMode mFormat = IT_QUANTITY;
  std::int32_t mDimension = 0;
  std::int32_t mBound[3] = {0, 0, 0};
  std::int32_t mQuantity = 0;
  std::string mName;
};

} // namespace qz

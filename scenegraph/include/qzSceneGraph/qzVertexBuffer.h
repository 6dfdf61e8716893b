#pragma once

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzBindable.h>
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzObject.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/ColorRGBA.h>
#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

#include <cstddef>
#include <iosfwd>
#include <memory>

namespace qz {

/// The vertices of one geometry as one interleaved byte array laid out by a
/// qzAttributes. The array may be absent, its data left in the scene file
/// until a load request or LoadCPUData reads it.
///
/// The typed accessors check nothing (the Tuple forms return null for an
/// absent group or a vertex outside 0 .. quantity-1); they trust the array
/// size and layout, which Load therefore verifies: the channel bytes equal
/// vertex size x quantity and the rebuilt layout's stride fits the vertex
/// size.
///
/// Record after qzObject's part: vertex size, quantity, channel bytes (the
/// two sizes in 4-byte words up to 5.1), the raw array, then the channel
/// counts of the layout (fewer groups up to 4.3, the user kinds from 5.2).
class QZSCENEGRAPH_EXPORT qzVertexBuffer : public qzBindable,
                                           public qzDynamicLoadingResource,
                                           public qzObjectWithoutControllers<qzObject> {
public:
  static const qzRtti TYPE;
  static std::uint32_t msVertexBufferID;
  static std::uint32_t msVertexBufferHandlerID;

  qzVertexBuffer();
  /// A zero-filled array of quantity records of the layout's stride. An
  /// array that its int byte count cannot hold, or that finds no memory,
  /// is refused with a warning: the buffer has no vertex and no array.
  qzVertexBuffer(const qzAttributes& attributes, int vertexQuantity);
  /// Layout, quantity and array; the object part is a new one.
  explicit qzVertexBuffer(const qzVertexBuffer* other);
  ~qzVertexBuffer() override;

  const qzRtti& GetType() const override;

  // qzDynamicLoadingResource
  std::uint64_t getResourceID() const override { return GetID(); }
  qzDynamicLoadingResourceHandler* createHandler() const override;
  std::uint32_t getResourceType() const override { return msVertexBufferID; }
  std::uint32_t getResourceHandlerType() const override { return msVertexBufferHandlerID; }
  std::uint32_t getGPUSize() const override { return std::uint32_t(mChannelQuantityByte); }
  bool isGPUResident() const override { return getIdentifier() != nullptr; }
  bool isGPUFreeable() const override { return GetReferences() == 1; }
  std::uint32_t getCPUSize() const override { return std::uint32_t(mChannelQuantityByte); }
  bool isCPUResident() const override { return mData != nullptr; }
  bool isCPUFreeable() const override { return GetReferences() == 1; }
  std::string getTypeName() const override { return TYPE.GetName(); }

  // qzObject
  void Load(qzBaseStream& stream, qzLink* link) override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool PostLink() override { return true; }
  /// Same layout and sizes; the arrays as floats within 0.0001.
  bool Equals(const qzRttiInterface* other) const override;
  bool Clone(qzRttiInterface*& target) const override { return CloneVertexBuffer(target, false); }
  bool CloneVertexBuffer(qzRttiInterface*& target, bool copyData) const;

  /// False when a format is set already or the array is refused (as by
  /// resizeVertexBuffer); the buffer is then unchanged.
  bool setVertexFormat(const qzAttributes& attributes, int vertexQuantity);
  /// Keeps min(old, new) bytes and zero-fills the rest. An array beyond
  /// the int byte count, or one that finds no memory, is refused with a
  /// warning and the buffer stays as it was: callers that write vertices
  /// check GetVertexQuantity.
  void resizeVertexBuffer(int vertexQuantity);
  /// Takes `data` (new[], quantity x vertex size bytes, each one written by
  /// the caller) as the array of `quantity` vertices of the layout, in place
  /// of the one held. False, with `data` left to the caller and the buffer
  /// unchanged, for a null array or a byte count resizeVertexBuffer refuses.
  bool adoptVertexArray(std::unique_ptr<std::byte[]>& data, int quantity);
  /// Layout, quantity and sizes into `target`, whose array goes (no vertex
  /// when the sizes would not fit the byte count).
  void copyVertexFormat(qzVertexBuffer& target) const;
  /// False when either buffer is on the GPU.
  bool swapVertexBuffer(qzVertexBuffer& other);
  /// The groups both layouts hold, min of their channels.
  bool copyVertex(const qzVertexBuffer* source, int sourceIndex, int targetIndex);

  const qzAttributes& GetAttributes() const { return mAttributes; }
  int GetVertexQuantity() const { return mVertexQuantity; }
  void SetVertexQuantity(int quantity) { mVertexQuantity = quantity; }
  int GetVertexSizeByte() const { return mVertexSize; }
  int GetChannelQuantityByte() const { return mChannelQuantityByte; }
  std::byte* getDataByte() { return mData.get(); }
  const std::byte* getDataByte() const { return mData.get(); }
  /// Takes ownership (new[]).
  void setDataByte(std::byte* data) { mData.reset(data); }

#define QZ_VB_SCALAR(Name)                                                                                 \
  float& Name##1(int i) { return at<float>(mAttributes.Get##Name##OffsetByte(), i); }                      \
  float Name##1(int i) const { return at<float>(mAttributes.Get##Name##OffsetByte(), i); }                 \
  Wm4::Vector2<float>& Name##2(int i) { return at<Wm4::Vector2<float>>(mAttributes.Get##Name##OffsetByte(), i); } \
  Wm4::Vector2<float> Name##2(int i) const { return at<Wm4::Vector2<float>>(mAttributes.Get##Name##OffsetByte(), i); } \
  Wm4::Vector3<float>& Name##3(int i) { return at<Wm4::Vector3<float>>(mAttributes.Get##Name##OffsetByte(), i); } \
  Wm4::Vector3<float> Name##3(int i) const { return at<Wm4::Vector3<float>>(mAttributes.Get##Name##OffsetByte(), i); } \
  Wm4::Vector4<float>& Name##4(int i) { return at<Wm4::Vector4<float>>(mAttributes.Get##Name##OffsetByte(), i); } \
  Wm4::Vector4<float> Name##4(int i) const { return at<Wm4::Vector4<float>>(mAttributes.Get##Name##OffsetByte(), i); } \
  float* Name##Tuple(int i) { return tuple(mAttributes.Has##Name(), mAttributes.Get##Name##OffsetByte(), i); } \
  const float* Name##Tuple(int i) const {                                                                 \
    return const_cast<qzVertexBuffer*>(this)->Name##Tuple(i);                                              \
  }
  QZ_VB_SCALAR(Position)
  QZ_VB_SCALAR(Normal)
  QZ_VB_SCALAR(Tangent)
  QZ_VB_SCALAR(Bitangent)
  QZ_VB_SCALAR(BlendWeight)
  QZ_VB_SCALAR(BlendIndices)
#undef QZ_VB_SCALAR

  float& Color1(int set, int i) { return at<float>(mAttributes.GetColorOffsetByte(set), i); }
  float Color1(int set, int i) const { return at<float>(mAttributes.GetColorOffsetByte(set), i); }
  Wm4::Vector2<float>& Color2(int set, int i) { return at<Wm4::Vector2<float>>(mAttributes.GetColorOffsetByte(set), i); }
  Wm4::Vector2<float> Color2(int set, int i) const { return at<Wm4::Vector2<float>>(mAttributes.GetColorOffsetByte(set), i); }
  Wm4::ColorRGB& Color3(int set, int i) { return at<Wm4::ColorRGB>(mAttributes.GetColorOffsetByte(set), i); }
  Wm4::ColorRGB Color3(int set, int i) const { return at<Wm4::ColorRGB>(mAttributes.GetColorOffsetByte(set), i); }
  Wm4::ColorRGBA& Color4(int set, int i) { return at<Wm4::ColorRGBA>(mAttributes.GetColorOffsetByte(set), i); }
  Wm4::ColorRGBA Color4(int set, int i) const { return at<Wm4::ColorRGBA>(mAttributes.GetColorOffsetByte(set), i); }
  float* ColorTuple(int set, int i) { return tuple(mAttributes.HasColor(set), mAttributes.GetColorOffsetByte(set), i); }
  const float* ColorTuple(int set, int i) const { return const_cast<qzVertexBuffer*>(this)->ColorTuple(set, i); }

  float& TCoord1(int set, int i) { return at<float>(mAttributes.GetTCoordOffsetByte(set), i); }
  float TCoord1(int set, int i) const { return at<float>(mAttributes.GetTCoordOffsetByte(set), i); }
  Wm4::Vector2<float>& TCoord2(int set, int i) { return at<Wm4::Vector2<float>>(mAttributes.GetTCoordOffsetByte(set), i); }
  Wm4::Vector2<float> TCoord2(int set, int i) const { return at<Wm4::Vector2<float>>(mAttributes.GetTCoordOffsetByte(set), i); }
  Wm4::Vector3<float>& TCoord3(int set, int i) { return at<Wm4::Vector3<float>>(mAttributes.GetTCoordOffsetByte(set), i); }
  Wm4::Vector3<float> TCoord3(int set, int i) const { return at<Wm4::Vector3<float>>(mAttributes.GetTCoordOffsetByte(set), i); }
  Wm4::Vector4<float>& TCoord4(int set, int i) { return at<Wm4::Vector4<float>>(mAttributes.GetTCoordOffsetByte(set), i); }
  Wm4::Vector4<float> TCoord4(int set, int i) const { return at<Wm4::Vector4<float>>(mAttributes.GetTCoordOffsetByte(set), i); }
  float* TCoordTuple(int set, int i) { return tuple(mAttributes.HasTCoord(set), mAttributes.GetTCoordOffsetByte(set), i); }
  const float* TCoordTuple(int set, int i) const { return const_cast<qzVertexBuffer*>(this)->TCoordTuple(set, i); }

  float& Fog1(int i) { return at<float>(mAttributes.GetFogOffsetByte(), i); }
  float Fog1(int i) const { return at<float>(mAttributes.GetFogOffsetByte(), i); }
  float* FogTuple(int i) { return tuple(mAttributes.HasFog(), mAttributes.GetFogOffsetByte(), i); }
  float& PSize1(int i) { return at<float>(mAttributes.GetPSizeOffsetByte(), i); }
  float PSize1(int i) const { return at<float>(mAttributes.GetPSizeOffsetByte(), i); }
  float* PSizeTuple(int i) { return tuple(mAttributes.HasPSize(), mAttributes.GetPSizeOffsetByte(), i); }

#define QZ_VB_USER(Name, Type)                                                                              \
  Type& Name##1(int set, int i) { return at<Type>(mAttributes.Get##Name##OffsetByte(set), i); }               \
  Type Name##1(int set, int i) const { return at<Type>(mAttributes.Get##Name##OffsetByte(set), i); }          \
  Wm4::Vector2<Type>& Name##2(int set, int i) { return at<Wm4::Vector2<Type>>(mAttributes.Get##Name##OffsetByte(set), i); } \
  Wm4::Vector2<Type> Name##2(int set, int i) const { return at<Wm4::Vector2<Type>>(mAttributes.Get##Name##OffsetByte(set), i); } \
  Wm4::Vector3<Type>& Name##3(int set, int i) { return at<Wm4::Vector3<Type>>(mAttributes.Get##Name##OffsetByte(set), i); } \
  Wm4::Vector3<Type> Name##3(int set, int i) const { return at<Wm4::Vector3<Type>>(mAttributes.Get##Name##OffsetByte(set), i); } \
  Wm4::Vector4<Type>& Name##4(int set, int i) { return at<Wm4::Vector4<Type>>(mAttributes.Get##Name##OffsetByte(set), i); } \
  Wm4::Vector4<Type> Name##4(int set, int i) const { return at<Wm4::Vector4<Type>>(mAttributes.Get##Name##OffsetByte(set), i); }
  QZ_VB_USER(UserByte, char)
  QZ_VB_USER(UserUByte, unsigned char)
  QZ_VB_USER(UserShort, short)
  QZ_VB_USER(UserUShort, unsigned short)
  QZ_VB_USER(UserInt, int)
  QZ_VB_USER(UserUInt, unsigned int)
#undef QZ_VB_USER

  /// This buffer's data as 32-bit values in the target's layout (positions
  /// and colours padded with 1, other groups with 0; colours packed to one
  /// ARGB value with packColors). A null `array` gets a new[] block. An
  /// array beyond the int byte count is refused: byteSize 0, `array` untouched.
  void BuildCompatibleArray(const qzAttributes& target, bool packColors, int& byteSize, std::byte*& array) const;
  /// Positions forward, normals, tangents and bitangents by the inverse
  /// transpose, renormalised.
  void BakeFromTransformation(const qzGenericTransformation<float>& transformation);

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();
  static bool RegisterRequests();
  static std::uint32_t GetResourceType() { return msVertexBufferID; }
  static std::uint32_t GetResourceHandlerType() { return msVertexBufferHandlerID; }
  static qzRequestInterfaceForDynamicResource* CreateVertexBufferCPULoadRequest(
      std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler);
  static qzRequestInterfaceForDynamicResource* CreateVertexBufferCPUDeleteRequest(
      std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler);
  static qzRequestInterfaceForDynamicResource* CreateVertexBufferCPULoadRequestResource(
      qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client);
  static qzRequestInterfaceForDynamicResource* CreateVertexBufferCPUDeleteRequestResource(
      qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client);

private:
  friend class qzVertexBufferCPULoadRequest;
  friend class qzVertexBufferCPUDeleteRequest;

  template <class T> T& at(int offset, int i) const {
    return *reinterpret_cast<T*>(mData.get() + i * mVertexSize + offset);
  }
  float* tuple(bool present, int offset, int i) {
    if (!present || i < 0 || i >= mVertexQuantity || !mData) return nullptr;
    return &at<float>(offset, i);
  }
  /// resizeVertexBuffer, telling whether the array was made.
  bool resize(int vertexQuantity);
  void writeLayout(qzBaseStream& stream) const;
  bool readLayout(qzBaseStream& stream);

  std::unique_ptr<std::byte[]> mData;
  qzAttributes mAttributes;
  std::int32_t mVertexSize = 0;
  std::int32_t mVertexQuantity = 0;
  std::int32_t mChannelQuantityByte = 0;
};

/// Positions, normals and texture coordinates, one vertex a line.
QZSCENEGRAPH_EXPORT std::ostream& operator<<(std::ostream& out, const qzVertexBuffer& buffer);

} // namespace qz

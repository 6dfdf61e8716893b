#pragma once

#include <qzSceneGraph/qzBindable.h>
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzStreamVersion.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace qz {

/// The vertex indices of a geometry, 16-bit unsigned (type 0) or 32-bit
/// (type 1). The array may be absent, its data left in the scene file.
///
/// Record after qzObject's part: the quantity, the type (from 5.2), then
/// the indices: 16-bit values; 32-bit values before 6.32; from 6.32 delta
/// coded: a width byte (1, 2 or 4, the narrowest signed width holding every
/// difference), the first index, then each difference from the previous
/// index in that width. From 4.2 up to 6.31 a 32-bit zero follows. Load
/// checks that the quantity fits the bytes left before it allocates.
class QZSCENEGRAPH_EXPORT qzIndexBuffer : public qzBindable,
                                          public qzDynamicLoadingResource,
                                          public qzObjectWithoutControllers<qzObject> {
public:
  enum IndexBufferType : std::int32_t { IBT_16 = 0, IBT_32 = 1 };

  static const qzRtti TYPE;
  static std::uint32_t msIndexBufferID;
  static std::uint32_t msIndexBufferHandlerID;
  /// The values of one block of the coder.
  static constexpr int kDeltaBlock = 4096;

  qzIndexBuffer();
  /// quantity zero indices of the type's width; an empty buffer (quantity
  /// 0) when they find no memory.
  qzIndexBuffer(int quantity, IndexBufferType type);
  explicit qzIndexBuffer(const qzIndexBuffer* other);
  ~qzIndexBuffer() override;

  const qzRtti& GetType() const override;

  std::uint64_t getResourceID() const override { return GetID(); }
  qzDynamicLoadingResourceHandler* createHandler() const override;
  std::uint32_t getResourceType() const override { return msIndexBufferID; }
  std::uint32_t getResourceHandlerType() const override { return msIndexBufferHandlerID; }
  std::uint32_t getGPUSize() const override { return getCPUSize(); }
  bool isGPUResident() const override { return getIdentifier() != nullptr; }
  bool isGPUFreeable() const override { return GetReferences() == 1; }
  /// The array's bytes, saturated at the interface's 32 bits (more than a
  /// billion 32-bit indices); loading works from the wide GetByteSize.
  std::uint32_t getCPUSize() const override {
    return std::uint32_t(std::min<std::uint64_t>(GetByteSize(), std::numeric_limits<std::uint32_t>::max()));
  }
  bool isCPUResident() const override { return mData != nullptr; }
  bool isCPUFreeable() const override { return GetReferences() == 1; }
  std::string getTypeName() const override { return TYPE.GetName(); }

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool PostLink() override { return true; }
  bool Equals(const qzRttiInterface* other) const override;
  bool Clone(qzRttiInterface*& target) const override { return CloneIndexBuffer(target, false); }
  bool CloneIndexBuffer(qzRttiInterface*& target, bool copyData) const;

  int GetIndexQuantity() const { return mQuantity; }
  void SetIndexQuantity(int quantity) { mQuantity = quantity; }
  IndexBufferType GetIndexType() const { return mType; }
  /// 2, 4, or 0 for an unknown type.
  int GetIndexSizeByte() const { return mType == IBT_16 ? 2 : (mType == IBT_32 ? 4 : 0); }
  /// Quantity x index size, computed wide.
  std::uint64_t GetByteSize() const {
    return std::uint64_t(std::max(mQuantity, 0)) * std::uint64_t(GetIndexSizeByte());
  }
  std::int32_t* getData() { return reinterpret_cast<std::int32_t*>(mData.get()); }
  const std::int32_t* getData() const { return reinterpret_cast<const std::int32_t*>(mData.get()); }
  std::uint16_t* GetShortData() { return reinterpret_cast<std::uint16_t*>(mData.get()); }
  const std::uint16_t* GetShortData() const { return reinterpret_cast<const std::uint16_t*>(mData.get()); }
  /// Takes ownership of a new[] block of the type's width.
  void setData(std::byte* data) { mData.reset(data); }
  std::int32_t& operator[](int i) { return getData()[i]; }
  std::int32_t operator[](int i) const { return getData()[i]; }

  /// To 16-bit indices; false (nothing changed) on the GPU or for an index
  /// outside 0 .. 65535.
  bool ConvertToShort();
  /// Keeps the first min(old, new) indices, new ones 0.
  bool resizeIndexBuffer(int quantity);
  bool swapIndexBuffer(qzIndexBuffer& other);

  /// The width of the delta coding of these indices: 1, 2 or 4.
  static int DeltaWidth(const std::int32_t* indices, int quantity);
  /// The coded form: width byte, first index, differences.
  static void EncodeDelta(qzBaseStream& stream, const std::int32_t* indices, int quantity);
  /// Reads the coded form of `quantity` (> 0) indices; false, with the
  /// stream's error set, for a bad width or a short stream.
  static bool DecodeDelta(qzBaseStream& stream, std::int32_t* indices, int quantity);

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();
  static bool RegisterRequests();
  static qzRequestInterfaceForDynamicResource* CreateIndexBufferCPULoadRequest(
      std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler);
  static qzRequestInterfaceForDynamicResource* CreateIndexBufferCPUDeleteRequest(
      std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler);
  static qzRequestInterfaceForDynamicResource* CreateIndexBufferCPULoadRequestResource(
      qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client);
  static qzRequestInterfaceForDynamicResource* CreateIndexBufferCPUDeleteRequestResource(
      qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client);

private:
  friend class qzIndexBufferCPULoadRequest;
  friend class qzIndexBufferCPUDeleteRequest;

  std::unique_ptr<std::byte[]> mData;
  std::int32_t mQuantity = 0;
  IndexBufferType mType = IBT_32;
};

} // namespace qz

/*
 * Holds a mesh's indices as 16-bit or 32-bit values and moves them between memory and versioned
 * streams. Saving picks one of three layouts by index type and stream version, and loading,
 * skipping and size measuring follow the same choice, so a change to one must be made in all of
 * them. The quantity and type can be known while the bytes are absent: the stream position noted
 * during a load lets a CPU load request fetch them later, and saving or cloning brings them in for
 * the time of the copy. The request builders at the end connect the class to that loading system.
 */
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIndexBufferCPUDeleteRequest.h>
#include <qzSceneGraph/qzIndexBufferCPULoadRequest.h>
#include <qzSceneGraph/qzIndexBufferHandler.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzRendererInterface.h>

#include <qzSystem/qzPrefault.h>

#include "../core/qzCPURequestBuilders.h"
#include "qzIndexDeltaCoding.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

namespace qz {

namespace {

// The record's version steps.
constexpr qzStreamVersion kTypeVersion(5, 2);
constexpr qzStreamVersion kTrailerVersion(4, 2);

// The trailer is a four-byte word after the indices, present from 4.2 up to but not including the
// delta version. Save writes it as zero and Load skips it.
bool hasTrailer(const qzStreamVersion& version) {
  return version >= kTrailerVersion && version < impl::kIndexDeltaVersion;
}

} // namespace

const qzRtti qzIndexBuffer::TYPE("qzCore.qzIndexBuffer", &qzObject::TYPE);
// Both identifiers stay 0 until RegisterRequests assigns them, and 0 is its test for not yet
// assigned.
std::uint32_t qzIndexBuffer::msIndexBufferID = 0;
std::uint32_t qzIndexBuffer::msIndexBufferHandlerID = 0;

qzIndexBuffer::qzIndexBuffer() = default;

qzIndexBuffer::qzIndexBuffer(int quantity, IndexBufferType type) : mType(type) {
  if (quantity > 0) {
    // The trailing parentheses zero the indices. The quantity is set after the allocation has
    // succeeded, so a failure leaves an empty buffer instead of a count without storage.
    mData.reset(new (std::nothrow) std::byte[std::size_t(quantity) * std::size_t(std::max(GetIndexSizeByte(), 1))]());
    if (mData) mQuantity = quantity;
  }
}

// Copies the bytes into storage of its own. If the source's indices are not in memory, the copy
// gets the quantity and type but no data.
qzIndexBuffer::qzIndexBuffer(const qzIndexBuffer* other) : mQuantity(other->mQuantity), mType(other->mType) {
  const std::size_t bytes = std::size_t(std::max(mQuantity, 0)) * std::size_t(GetIndexSizeByte());
  if (other->mData && bytes > 0) {
    mData.reset(new std::byte[bytes]);
    std::memcpy(mData.get(), other->mData.get(), bytes);
  }
}

// Called here because virtual calls still reach this class while its own destructor runs; from a
// base destructor they no longer would.
qzIndexBuffer::~qzIndexBuffer() { release(); }

const qzRtti& qzIndexBuffer::GetType() const { return TYPE; }

qzDynamicLoadingResourceHandler* qzIndexBuffer::createHandler() const { return new qzIndexBufferHandler(*this); }

// ------------------------------------------------------------------ editing

bool qzIndexBuffer::ConvertToShort() {
  // A buffer on the GPU is left alone, since its uploaded copy would keep the 32-bit layout.
  if (isGPUResident()) {
    std::cout << "cannot convert iBuffer if already loaded\n";
    return false;
  }
  if (mType == IBT_16) return true;
  // The result is built aside, so an index that does not fit leaves the buffer as it was. 65535
  // still converts, 65536 or -1 makes the call fail.
  std::unique_ptr<std::byte[]> shorts(new std::byte[std::size_t(std::max(mQuantity, 1)) * 2]);
  auto* out = reinterpret_cast<std::uint16_t*>(shorts.get());
  for (int i = 0; i < mQuantity; ++i) {
    const std::int32_t index = getData()[i];
    if (index < 0 || index > 65535) return false;
    out[i] = std::uint16_t(index);
  }
  mData = std::move(shorts);
  mType = IBT_16;
  return true;
}

bool qzIndexBuffer::resizeIndexBuffer(int quantity) {
  quantity = std::max(quantity, 0);
  const std::size_t width = std::size_t(std::max(GetIndexSizeByte(), 1));
  // At least one byte is allocated, so resizing to 0 still leaves non-null data. New storage
  // starts zeroed: growing from 3 to 5 indices keeps the three and adds two zeros, while shrinking
  // drops the tail. A failed allocation changes nothing.
  std::unique_ptr<std::byte[]> data(new (std::nothrow) std::byte[std::max<std::size_t>(std::size_t(quantity) * width, 1)]());
  if (!data) return false;
  if (mData) std::memcpy(data.get(), mData.get(), std::size_t(std::min(quantity, mQuantity)) * width);
  mData = std::move(data);
  mQuantity = quantity;
  return true;
}

bool qzIndexBuffer::swapIndexBuffer(qzIndexBuffer& other) {
  // Either buffer being on the GPU refuses the swap, as the uploaded contents would then belong to
  // the other object.
  if (isGPUResident() || other.isGPUResident()) return false;
  std::swap(mQuantity, other.mQuantity);
  std::swap(mType, other.mType);
  std::swap(mData, other.mData);
  // The file information travels with the indices it describes; otherwise a later reload would
  // fetch the other buffer's data.
  swapFileInfos(other);
  return true;
}

// ------------------------------------------------------------------ delta coding

int qzIndexBuffer::DeltaWidth(const std::int32_t* indices, int quantity) {
  // The subtraction is done in 64 bits because two 32-bit indices can lie further apart than 32
  // bits can hold. The limits are symmetric: a step of 127 or -127 takes one byte, 128 or -128
  // takes two, and anything beyond 32767 takes four. One index or none gives width 1.
  std::int64_t largest = 0;
  for (int i = 1; i < quantity; ++i)
    largest = std::max(largest, std::abs(std::int64_t(indices[i]) - std::int64_t(indices[i - 1])));
  return largest < 128 ? 1 : (largest <= 32767 ? 2 : 4);
}

// Needs at least one index, as the first is written whole. For 10, 12, 9 the differences are 2 and
// -3, so the width is 1 and the record is the byte 1, the four bytes of 10, then 0x02 and 0xFD:
// seven bytes in all.
void qzIndexBuffer::EncodeDelta(qzBaseStream& stream, const std::int32_t* indices, int quantity) {
  const int width = DeltaWidth(indices, quantity);
  stream.Write(std::uint8_t(width));
  stream.Write(indices[0]);
  std::vector<std::uint8_t> block(std::size_t(kDeltaBlock) * std::size_t(width));
  std::size_t filled = 0;
  for (int i = 1; i < quantity; ++i) {
    // Unsigned subtraction wraps, so with four-byte differences even the widest step is restored
    // exactly by the wrapping addition of the decoder. The low byte is stored first.
    const std::uint32_t difference = std::uint32_t(indices[i]) - std::uint32_t(indices[i - 1]);
    for (int b = 0; b < width; ++b) block[filled++] = std::uint8_t(difference >> (8 * b));
    // The block size is a multiple of the width, so a difference is never split between two
    // writes.
    if (filled == block.size()) {
      stream.Write(int(filled), block.data());
      filled = 0;
    }
  }
  if (filled > 0) stream.Write(int(filled), block.data());
}

bool qzIndexBuffer::DecodeDelta(qzBaseStream& stream, std::int32_t* indices, int quantity) {
  std::uint8_t width = 0;
  stream.Read(width);
  // The width comes from the stream and sizes everything read below, so a value other than 1, 2 or
  // 4 ends the decoding here.
  if (!impl::validIndexDeltaWidth(width)) {
    stream.setStreamError();
    return false;
  }
  // What must remain is the first index plus one difference for each later one: 100 indices of
  // width 2 need 4 + 198 = 202 bytes.
  if (!stream.checkRemaining(std::int64_t(quantity - 1) * width + 4, 1, "delta-coded indices")) return false;
  stream.Read(indices[0]);
  // Small meshes are many: what is left fits a buffer on the stack when it is
  // under a few hundred bytes, and a block is allocated only above that.
  const std::size_t blockBytes = std::size_t(std::clamp(quantity - 1, 0, kDeltaBlock)) * width;
  // A block of up to 512 bytes uses the stack, for example 257 indices of width 2. A single index
  // needs no block, and the loop below does not run.
  std::uint8_t local[512];
  std::vector<std::uint8_t> allocated(blockBytes > sizeof local ? blockBytes : 0);
  std::uint8_t* const block = allocated.empty() ? local : allocated.data();
  std::uint32_t previous = std::uint32_t(indices[0]);
  // The indices' pages are made present a few megabytes at a time, ahead of
  // the decoder, rather than faulted in one by one as it writes them.
  constexpr int kPrefaultIndices = 1 << 21;
  // Counts the indices whose pages have been requested. It starts at 1 because reading the first
  // index has already touched that one.
  int present = 1;
  for (int done = 1; done < quantity && !stream.isStreamError();) {
    const int count = std::min(quantity - done, kDeltaBlock);
    if (done + count > present) {
      const int more = std::min(quantity - present, kPrefaultIndices);
      prefaultForWriting(indices + present, std::size_t(more) * sizeof(std::int32_t));
      present += more;
    }
    stream.Read(count * width, block);
    // The last index of a block is the base for the first difference of the next, so blocks must
    // be decoded in order.
    previous = impl::decodeIndexDifferences(block, width, count, previous, indices + done);
    done += count;
  }
  return !stream.isStreamError();
}

// ------------------------------------------------------------------ persistence

void qzIndexBuffer::Save(qzBaseStream& stream) const {
  // Saving is const to the caller, yet the indices may have to be fetched first. The flag records
  // whether they were absent, so that the release at the end can restore that state.
  auto* self = const_cast<qzIndexBuffer*>(this);
  bool wasAbsent = false;
  const bool present = self->acquireCPUDataForSave(wasAbsent) || mQuantity <= 0;
  qzObject::Save(stream);
  const qzStreamVersion version = stream.GetVersion();
  stream.Write(mQuantity);
  if (version >= kTypeVersion) stream.Write(std::int32_t(mType));
  // Notes the stream position just before the index data, where a later read has to start. It must
  // stay between the header fields and the indices.
  storeSavedStreamInfo(stream);
  if (mQuantity > 0) {
    if (!present || GetIndexSizeByte() == 0) {
      // Nothing to write from: the record would not read back.
      stream.setStreamError();
    } else if (mType == IBT_16 && version >= kTypeVersion) {
      stream.Write(mQuantity, GetShortData());
    } else if (mType == IBT_16) {
      // A record without the type field is read as 32-bit indices.
      for (int i = 0; i < mQuantity; ++i) stream.Write(std::int32_t(GetShortData()[i]));
    } else if (version >= impl::kIndexDeltaVersion) {
      EncodeDelta(stream, getData(), mQuantity);
    } else {
      stream.Write(mQuantity, getData());
    }
  }
  if (hasTrailer(version)) stream.Write(std::int32_t(0));
  self->releaseCPUDataAfterSave(wasAbsent);
}

// Must add up to what Save writes for the same version. Three delta-coded indices of width 1 count
// 1 + 4 + 2 = 7 bytes, besides the quantity, the type and the base part. The sum is kept in 64
// bits, and a size beyond int is answered as -1.
int qzIndexBuffer::GetDiskUsed(const qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  std::int64_t size = std::int64_t(qzObject::GetDiskUsed(stream)) + 4;
  const std::int64_t quantity = mQuantity;
  if (quantity > 0) {
    if (mType == IBT_16) {
      size += (version >= kTypeVersion ? 2 : 4) * quantity;
    } else if (version >= impl::kIndexDeltaVersion) {
      int width = 4;
      if (mData) {
        width = DeltaWidth(getData(), mQuantity);
      } else {
        // The width needs the indices: read them for the measure, as the
        // save will.
        auto* self = const_cast<qzIndexBuffer*>(this);
        bool wasAbsent = false;
        if (self->acquireCPUDataForSave(wasAbsent)) width = DeltaWidth(getData(), mQuantity);
        self->releaseCPUDataAfterSave(wasAbsent);
      }
      size += 1 + 4 + (quantity - 1) * width;
    } else {
      size += 4 * quantity;
    }
  }
  if (hasTrailer(version)) size += 4;
  if (version >= kTypeVersion) size += 4;
  // A record the stream cannot count is refused by the save.
  return size > INT_MAX ? -1 : int(size);
}

void qzIndexBuffer::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  const qzStreamVersion version = stream.GetVersion();
  std::int32_t quantity = 0;
  // A record older than the type field holds 32-bit indices, hence the default.
  std::int32_t type = IBT_32;
  stream.Read(quantity);
  if (version >= kTypeVersion) stream.Read(type);
  // The old contents go before the new header is checked, so a rejected record leaves the buffer
  // empty.
  mData.reset();
  mQuantity = 0;
  if (stream.isStreamError()) return;
  if (quantity < 0 || (type != IBT_16 && type != IBT_32)) {
    stream.setStreamError();
    return;
  }
  mType = IndexBufferType(type);
  // Taken once the header has been read, so the noted position is that of the first index byte, or
  // of the width byte when delta coded.
  storeStreamInfo(stream);
  if (quantity > 0) {
    const bool coded = mType == IBT_32 && version >= impl::kIndexDeltaVersion;
    if (!coded && !stream.checkRemaining(quantity, std::uint64_t(GetIndexSizeByte()), "indices")) return;
    // The narrowest coding is the width byte, the first index and one byte
    // per later index: a quantity beyond that is refused before allocating.
    if (coded && !stream.checkRemaining(std::int64_t(quantity) + 4, 1, "delta-coded indices")) return;
    // The quantity is set even when the indices are skipped below, so the buffer knows its size
    // before its data arrives.
    mQuantity = quantity;
    if (hasToLoad()) {
      mData.reset(new (std::nothrow) std::byte[std::size_t(quantity) * std::size_t(GetIndexSizeByte())]);
      if (!mData) {
        stream.setStreamError();
      } else if (mType == IBT_16) {
        stream.Read(quantity, GetShortData());
      } else if (coded) {
        if (!DecodeDelta(stream, getData(), quantity)) mData.reset();
      } else {
        stream.Read(quantity, getData());
      }
    } else if (coded) {
      std::uint8_t width = 0;
      stream.Read(width);
      // A coded record has no fixed length, so its width must be read before it can be skipped.
      // With 100 indices of width 2, 202 bytes follow the width byte.
      if (!impl::validIndexDeltaWidth(width)) stream.setStreamError();
      else stream.Skip(std::uint64_t(quantity - 1) * width + 4);
    } else {
      stream.Skip(std::uint64_t(quantity) * std::uint64_t(GetIndexSizeByte()));
    }
    if (stream.isStreamError()) {
      mData.reset();
      mQuantity = 0;
      return;
    }
  }
  if (hasTrailer(version)) stream.Skip(4);
}

bool qzIndexBuffer::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzObject::Equals(other)) return false;
  const auto* buffer = static_cast<const qzIndexBuffer*>(other);
  if (mQuantity != buffer->mQuantity || mType != buffer->mType) return false;
  const std::size_t bytes = std::size_t(std::max(mQuantity, 0)) * std::size_t(GetIndexSizeByte());
  if (bytes == 0) return true;
  // With one side's indices out of memory the contents cannot be compared. The buffers then match
  // if both lack them and differ if one has them; nothing is loaded for the comparison.
  if (!mData || !buffer->mData) return mData == buffer->mData;
  return std::memcmp(mData.get(), buffer->mData.get(), bytes) == 0;
}

// A null target is created and a target of another type refused. Without copyData the target takes
// the quantity and type but holds no indices.
bool qzIndexBuffer::CloneIndexBuffer(qzRttiInterface*& target, bool copyData) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzIndexBuffer();
  if (!qzObject::Clone(target)) return false;
  auto* buffer = static_cast<qzIndexBuffer*>(target);
  // Cloning onto itself must stop here, since the reset below would free the source's own indices.
  if (buffer == this) return true;
  buffer->mQuantity = mQuantity;
  buffer->mType = mType;
  buffer->mData.reset();
  if (!copyData) return true;
  auto* self = const_cast<qzIndexBuffer*>(this);
  // Remembered before loading, so that indices fetched for this copy are dropped again and ones
  // already in memory stay.
  const bool wasAbsent = !isCPUResident();
  qzRendererInterface::LoadCPUData(self);
  const std::size_t bytes = std::size_t(std::max(mQuantity, 0)) * std::size_t(GetIndexSizeByte());
  if (mData && bytes > 0) {
    buffer->mData.reset(new std::byte[bytes]);
    std::memcpy(buffer->mData.get(), mData.get(), bytes);
  }
  if (wasAbsent) qzRendererInterface::DeleteCPUData(self, false);
  return true;
}

// ------------------------------------------------------------------ factories and requests

namespace {
using Builders = impl::CPURequestBuilders<qzIndexBufferHandler, qzIndexBufferCPULoadRequest,
                                         qzIndexBufferCPUDeleteRequest>;
} // namespace

qzRttiInterface* qzIndexBuffer::Factory(qzBaseStream& stream) {
  auto* buffer = new qzIndexBuffer();
  buffer->Load(stream, stream.makeLink(buffer));
  return buffer;
}

void qzIndexBuffer::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzIndexBuffer::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

bool qzIndexBuffer::RegisterRequests() {
  // The identifiers are drawn once, so repeated calls register the builders again under the same
  // handler identifier.
  if (msIndexBufferID == 0) {
    msIndexBufferID = GetNextResourceIdentifier();
    msIndexBufferHandlerID = GetNextHandlerIdentifier();
  }
  return RegisterCPURequestBuilder(msIndexBufferHandlerID, &CreateIndexBufferCPULoadRequest,
                                   &CreateIndexBufferCPUDeleteRequest, &CreateIndexBufferCPULoadRequestResource,
                                   &CreateIndexBufferCPUDeleteRequestResource);
}

qzRequestInterfaceForDynamicResource* qzIndexBuffer::CreateIndexBufferCPULoadRequest(
    std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler) {
  return Builders::LoadById(id, client, handler, [](auto& to, const auto& from) { to.setBufferHandler(from); });
}

qzRequestInterfaceForDynamicResource* qzIndexBuffer::CreateIndexBufferCPUDeleteRequest(
    std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler&) {
  return Builders::DeleteById(id, client, msIndexBufferHandlerID);
}

qzRequestInterfaceForDynamicResource* qzIndexBuffer::CreateIndexBufferCPULoadRequestResource(
    qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client) {
  // The cast relies on the resource being an index buffer, whose createHandler makes a handler of
  // this type.
  return Builders::LoadByResource(static_cast<qzIndexBufferHandler*>(resource->createHandler()), resource, client);
}

qzRequestInterfaceForDynamicResource* qzIndexBuffer::CreateIndexBufferCPUDeleteRequestResource(
    qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client) {
  return Builders::DeleteById(resource->getResourceID(), client, msIndexBufferHandlerID);
}

} // namespace qz

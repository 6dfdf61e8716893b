#pragma once

// The raw LZMA SDK calls the benchmarks compare our devices with: a heap for
// the SDK, streams over memory, and the encoder.

#include <LzmaEnc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace qzbench {

inline void* RawLzmaAlloc(void*, std::size_t size) { return std::malloc(size); }
inline void RawLzmaFree(void*, void* address) { std::free(address); }
inline ISzAlloc gRawLzmaHeap = {&RawLzmaAlloc, &RawLzmaFree};

/// The SDK's input stream over a string, in reads of at most `mStep` bytes.
struct MemoryInStream {
  ISeqInStream mFace;
  const std::string* mPlain;
  std::size_t mAt = 0;
  std::size_t mStep = std::numeric_limits<std::size_t>::max();
};

inline SRes ReadMemory(void* p, void* buffer, std::size_t* size) {
  auto* in = static_cast<MemoryInStream*>(p);
  *size = std::min({*size, in->mStep, in->mPlain->size() - in->mAt});
  std::memcpy(buffer, in->mPlain->data() + in->mAt, *size);
  in->mAt += *size;
  return SZ_OK;
}

/// The SDK's output stream appending to a string.
struct MemoryOutStream {
  ISeqOutStream mFace;
  std::string* mSink;
};

inline std::size_t WriteMemory(void* p, const void* data, std::size_t size) {
  static_cast<MemoryOutStream*>(p)->mSink->append(static_cast<const char*>(data), size);
  return size;
}

/// The five property bytes, then the stream with its end mark, written to `out`.
inline SRes RawLzmaEncode(ISeqInStream* in, ISeqOutStream* out, int level, ISzAlloc* heap) {
  CLzmaEncHandle encoder = LzmaEnc_Create(heap);
  CLzmaEncProps properties;
  LzmaEncProps_Init(&properties);
  properties.level = level;
  properties.writeEndMark = 1;
  LzmaEnc_SetProps(encoder, &properties);
  Byte header[LZMA_PROPS_SIZE];
  SizeT headerSize = LZMA_PROPS_SIZE;
  LzmaEnc_WriteProperties(encoder, header, &headerSize);
  out->Write(out, header, headerSize);
  const SRes result = LzmaEnc_Encode(encoder, out, in, nullptr, heap, heap);
  LzmaEnc_Destroy(encoder, heap, heap);
  return result;
}

} // namespace qzbench

#pragma once

// The raw LZMA SDK encoder the benchmarks compare our devices with: the five
// property bytes, then the stream with its end mark, written to `out`.

#include <LzmaEnc.h>

namespace qzbench {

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

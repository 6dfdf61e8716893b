#include "DocStoreContentEncoder.h"

#include <zlib.h>

#include <cstdint>
#include <limits>

namespace kv::proxy::impl {
namespace {

constexpr int kLevel = 6;
constexpr std::size_t kLengthBytes = 4;

// zlib counts in uInt; larger inputs go through in pieces of this size.
constexpr std::size_t kChunk = std::numeric_limits<uInt>::max();

} // namespace

DocStoreContentEncoder::DocStoreContentEncoder() : mStream(std::make_unique<z_stream>()) {}

DocStoreContentEncoder::~DocStoreContentEncoder() {
  if (mReady) deflateEnd(mStream.get());
}

bool DocStoreContentEncoder::encode(const char* text, std::size_t length, std::vector<char>& content) {
  content.clear();
  if (length > std::numeric_limits<std::uint32_t>::max()) return false;
  // A reset deflater starts from the state a new one has: the same stream.
  if (!mReady) mReady = deflateInit(mStream.get(), kLevel) == Z_OK;
  else if (deflateReset(mStream.get()) != Z_OK) {
    deflateEnd(mStream.get());
    *mStream = z_stream{};
    mReady = deflateInit(mStream.get(), kLevel) == Z_OK;
  }
  if (!mReady) return false;
  const uLong bound = compressBound(static_cast<uLong>(length));
  content.resize(kLengthBytes + bound);
  const auto announced = static_cast<std::uint32_t>(length);
  for (std::size_t i = 0; i < kLengthBytes; ++i)
    content[i] = static_cast<char>((announced >> (8 * i)) & 0xFF);

  z_stream& stream = *mStream;
  stream.next_out = reinterpret_cast<Bytef*>(content.data() + kLengthBytes);
  stream.avail_out = static_cast<uInt>(bound);
  const char* next = text;
  std::size_t left = length;
  int status = Z_OK;
  do {
    const std::size_t piece = left < kChunk ? left : kChunk;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
    stream.avail_in = static_cast<uInt>(piece);
    next += piece;
    left -= piece;
    status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
  } while (left > 0 && status == Z_OK);
  if (status != Z_STREAM_END) {
    content.clear();
    return false;
  }
  content.resize(kLengthBytes + stream.total_out);
  return true;
}

} // namespace kv::proxy::impl

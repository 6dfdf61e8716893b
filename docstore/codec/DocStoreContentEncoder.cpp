#include "DocStoreContentEncoder.h"

#include <zlib.h>

#include <cstdint>
#include <limits>

namespace kv::proxy::impl {
namespace {

constexpr int kLevel = 6;
constexpr std::size_t kLengthBytes = 4;

// zlib counts in uInt; a larger output buffer is handed over in pieces of
// this size.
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

  // The text fits one uInt, as its length fits the 32-bit announcement; the
  // bound does not always (a text within about 1 MiB of 4 GiB), so the
  // output is handed to zlib in pieces until the stream ends.
  static_assert(std::numeric_limits<uInt>::max() >= std::numeric_limits<std::uint32_t>::max());
  z_stream& stream = *mStream;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text));
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = reinterpret_cast<Bytef*>(content.data() + kLengthBytes);
  stream.avail_out = 0; // a reset keeps the last document's leftover
  std::uint64_t outLeft = bound;
  int status = Z_OK;
  while (status == Z_OK) {
    if (stream.avail_out == 0) {
      stream.avail_out = static_cast<uInt>(outLeft < kChunk ? outLeft : kChunk);
      outLeft -= stream.avail_out;
    }
    status = deflate(&stream, Z_FINISH);
  }
  if (status != Z_STREAM_END) {
    content.clear();
    return false;
  }
  content.resize(kLengthBytes + stream.total_out);
  return true;
}

} // namespace kv::proxy::impl

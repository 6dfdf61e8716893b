#include "DocStoreContentCodec.h"
#include "DocStoreContentEncoder.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace kv::proxy::impl {
namespace {

constexpr std::size_t kLengthBytes = 4;

// zlib counts in uInt; larger inputs go through in pieces of this size.
constexpr std::size_t kChunk = std::numeric_limits<uInt>::max();

} // namespace

bool EncodeDocStoreContent(const char* text, std::size_t length, std::vector<char>& content) {
  return DocStoreContentEncoder().encode(text, length, content);
}

bool DecodeDocStoreContent(const char* content, std::size_t size, std::string& text,
                           bool* inflaterFailed) {
  text.clear();
  if (inflaterFailed) *inflaterFailed = false;
  if (size == 0) return true;
  if (size < kLengthBytes) return false;
  std::uint64_t announced = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i)
    announced |= static_cast<std::uint64_t>(static_cast<unsigned char>(content[i])) << (8 * i);
  const std::uint64_t compressed = size - kLengthBytes;
  if (announced > kMaxInflateRatio * compressed) return false;

  text.resize(announced);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    if (inflaterFailed) *inflaterFailed = true;
    text.clear();
    return false;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content + kLengthBytes));
  stream.next_out = reinterpret_cast<Bytef*>(text.data());
  std::uint64_t inLeft = compressed;
  std::uint64_t outLeft = announced;
  int status = Z_OK;
  // The announced length is at most 4 GiB and so may exceed one uInt: feed
  // and drain in pieces until the stream ends or either side runs dry.
  while (status == Z_OK) {
    if (stream.avail_in == 0 && inLeft > 0) {
      stream.avail_in = static_cast<uInt>(inLeft < kChunk ? inLeft : kChunk);
      inLeft -= stream.avail_in;
    }
    if (stream.avail_out == 0 && outLeft > 0) {
      stream.avail_out = static_cast<uInt>(outLeft < kChunk ? outLeft : kChunk);
      outLeft -= stream.avail_out;
    }
    status = inflate(&stream, Z_NO_FLUSH);
    const bool canFeed = (stream.avail_in == 0 && inLeft > 0) || (stream.avail_out == 0 && outLeft > 0);
    if (status == Z_BUF_ERROR && canFeed) status = Z_OK;
  }
  const std::uint64_t produced = stream.total_out;
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    text.clear();
    return false;
  }
  text.resize(produced);
  return true;
}

} // namespace kv::proxy::impl

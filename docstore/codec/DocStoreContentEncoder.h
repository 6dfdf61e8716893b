#pragma once

// Writes contents in the stored form of DocStoreContentCodec.h with one zlib
// deflater kept between documents: a deflater's set-up (about 256 KiB of
// tables, allocated and cleared) costs more than deflating a document of a
// few hundred bytes. The output is the same as EncodeDocStoreContent's.
//
// One thread at a time; failures answer false with the output emptied.

#include <cstddef>
#include <memory>
#include <vector>

struct z_stream_s;

namespace kv::proxy::impl {

class DocStoreContentEncoder {
public:
  DocStoreContentEncoder();
  ~DocStoreContentEncoder();
  DocStoreContentEncoder(const DocStoreContentEncoder&) = delete;
  DocStoreContentEncoder& operator=(const DocStoreContentEncoder&) = delete;

  /// Replaces `content` by the stored form of `text`. False when the text is
  /// longer than the 32-bit length can announce or zlib fails.
  bool encode(const char* text, std::size_t length, std::vector<char>& content);

private:
  std::unique_ptr<z_stream_s> mStream;
  bool mReady = false;
};

} // namespace kv::proxy::impl

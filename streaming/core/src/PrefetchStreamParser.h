#pragma once

// The prefetch answer of the proxy, taken apart as its pieces arrive: per
// requested file, in request order, a 12-byte header (uint32 size, uint64
// pool key, little-endian) and the file's bytes. At most one file is held.

#include <cstdint>
#include <string>
#include <vector>

namespace ofLoader::impl {

class PrefetchStreamParser {
public:
  /// Called with each complete file (possibly empty) and its position in the
  /// request; it may take or change the bytes; false stops the stream.
  using tFileDone = bool (*)(std::vector<char>& file, std::size_t index, void* userData);

  /// Starts a stream for the keys requested, in order (not owned, kept alive
  /// by the caller while the stream runs).
  void reset(const std::vector<std::uint64_t>* keys, tFileDone done, void* userData);

  /// One received piece; false stops the stream (error() says why when the
  /// stream itself is wrong; empty when the file callback refused).
  bool feed(const char* data, std::size_t size);

  /// Every requested file arrived whole.
  bool complete() const;
  /// Files whose header was read.
  std::int64_t filesReceived() const { return std::int64_t(mFileIndex) + 1; }
  std::uint64_t bytesReceived() const { return mBytes; }
  const std::string& error() const { return mError; }
  /// The bytes of the file being received (what a failure log shows).
  const std::vector<char>& pending() const { return mFile; }

  /// The pool file path of a key: "/data/<id & 0x7FF>/<id>_<version>.<ext>".
  static std::string PoolFilePath(std::uint64_t key);

private:
  bool takeHeader(const char* data, std::size_t size);

  const std::vector<std::uint64_t>* mKeys = nullptr;
  tFileDone mDone = nullptr;
  void* mUserData = nullptr;
  std::vector<char> mFile;
  char mHeader[12] = {};
  std::size_t mHeaderBytes = 0;
  std::uint32_t mFileSize = 0;
  bool mInFile = false;
  std::int32_t mFileIndex = -1;
  std::uint64_t mBytes = 0;
  std::string mError;
};

} // namespace ofLoader::impl

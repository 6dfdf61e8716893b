/*
 * Cuts a byte stream that arrives in arbitrary pieces back into whole files. feed() alternates
 * between collecting a 12-byte header and collecting the body it announced, with mInFile telling
 * which; takeHeader() makes the switch after checking the key against the request list. All
 * progress lives in members, so a header or body may be split anywhere between two pieces. reset()
 * has to come first: without a key list the first header counts as one file too many.
 */
#include "PrefetchStreamParser.h"

#include <LiveGenCore/ofGeometryPoolManager.h>

#include <algorithm>
#include <cstring>

namespace ofLoader::impl {

namespace {
// A header announces up to 4 GiB; room beyond this grows with the bytes.
constexpr std::size_t kMaxReserve = 16u << 20;
} // namespace

void PrefetchStreamParser::reset(const std::vector<std::uint64_t>* keys, tFileDone done, void* userData) {
  mKeys = keys;
  mDone = done;
  mUserData = userData;
  mFile.clear();
  mHeaderBytes = 0;
  mFileSize = 0;
  mInFile = false;
  mFileIndex = -1;
  mBytes = 0;
  mError.clear();
}

std::string PrefetchStreamParser::PoolFilePath(std::uint64_t key) {
  return of::ofGeometryPoolManager::ComputeRelativeFilePath(key);
}

bool PrefetchStreamParser::complete() const {
  const std::size_t requested = mKeys ? mKeys->size() : 0;
  // A file is counted once its header is read, so the last one may still lack bytes; mInFile rules
  // that out.
  return std::size_t(filesReceived()) == requested && !mInFile;
}

bool PrefetchStreamParser::takeHeader(const char* data, std::size_t size) {
  std::uint64_t key = 0;
  std::memcpy(&mFileSize, mHeader, 4);
  std::memcpy(&key, mHeader + 4, 8);
  mHeaderBytes = 0;
  ++mFileIndex;
  const std::size_t requested = mKeys ? mKeys->size() : 0;
  if (std::size_t(mFileIndex) >= requested) {
    mError = "Prefetch stream error, receive more file than expected (" + std::to_string(requested) + ")";
    return false;
  }
  const std::uint64_t expected = (*mKeys)[std::size_t(mFileIndex)];
  if (key != expected) {
    mError = "Prefetch stream error, file number " + std::to_string(mFileIndex) + " unexpected file id, receive '" +
             PoolFilePath(key) + "' but was expecting '" + PoolFilePath(expected) + "' received data " +
             std::string(data, std::min<std::size_t>(128, size));
    return false;
  }
  mFile.clear();
  mFile.reserve(std::min<std::size_t>(mFileSize, kMaxReserve));
  mInFile = true;
  return true;
}

bool PrefetchStreamParser::feed(const char* data, std::size_t size) {
  mBytes += size;
  const char* at = data;
  std::size_t left = size;
  while (true) {
    if (!mInFile) {
      if (left == 0) return true;
      const std::size_t n = std::min(left, sizeof mHeader - mHeaderBytes);
      std::memcpy(mHeader + mHeaderBytes, at, n);
      mHeaderBytes += n;
      at += n;
      left -= n;
      // The header is taken as soon as its 12 bytes are there, so that an
      // empty file is handed on like any other, also as the last one.
      if (mHeaderBytes < sizeof mHeader) return true;
      if (!takeHeader(data, size)) return false;
    }
    // With a size of 10, 7 bytes held and 8 left, n is 3 and the remaining 5 start the next
    // header. For size 0, n is 0 and the file completes at once.
    const std::size_t n = std::min<std::size_t>(left, mFileSize - mFile.size());
    mFile.insert(mFile.end(), at, at + n);
    at += n;
    left -= n;
    if (mFile.size() < mFileSize) return true;
    mInFile = false;
    const bool go = mDone == nullptr || mDone(mFile, std::size_t(mFileIndex), mUserData);
    // The callback may have moved the bytes out; clear() brings the vector back to a known empty
    // state.
    mFile.clear();
    if (!go) return false;
  }
}

} // namespace ofLoader::impl

#include <MigrationEngine/JsonDocumentPackReader.h>

#include "MigrationIo.h"
#include "MigrationLog.h"

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>

namespace kv {

using kv::migration::impl::Log;
using kv::migration::impl::ReadFully;

namespace {

// Records are filled in steps of this size, so that a length read from a
// corrupt pack costs no more memory than the bytes that really follow it.
constexpr std::uint64_t kReadStep = 1u << 20;
constexpr std::size_t kStagingSize = 256u << 10;

std::uint32_t GetU32(const char* in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
  return value;
}

} // namespace

struct JsonDocumentPackReader::Private {
  std::ifstream mFile;
  qz::qzIoDeviceStdStreamProxy mFileDevice{&mFile, nullptr};
  std::unique_ptr<qz::qzIoDeviceDeCompressorInterface> mDecompressor;
  // Small records are served from the decoded bytes that the decompressor
  // lends, or, when it lends none, from this staging buffer filled by large
  // reads of it: a call into the device per record field costs more than
  // the copy. mAt to mEnd are the bytes not handed out yet.
  std::vector<char> mStaging = std::vector<char>(kStagingSize);
  const char* mAt = nullptr;
  const char* mEnd = nullptr;

  std::uint64_t read(char* destination, std::uint64_t count);
  /// The next `count` bytes in place when the bytes at hand hold them all,
  /// else null and nothing taken.
  const char* lend(std::uint64_t count) {
    if (static_cast<std::uint64_t>(mEnd - mAt) < count) return nullptr;
    const char* bytes = mAt;
    mAt += count;
    return bytes;
  }
  /// New bytes at hand, lent or staged; false at the end or on failure.
  bool refill() {
    const char* lent = nullptr;
    std::uint64_t got = mDecompressor->lendBytes(lent, std::numeric_limits<std::uint64_t>::max());
    if (got == 0) {
      lent = mStaging.data();
      got = ReadFully(*mDecompressor, mStaging.data(), mStaging.size());
    }
    mAt = lent;
    mEnd = lent + got;
    return got > 0;
  }
};

std::uint64_t JsonDocumentPackReader::Private::read(char* destination, std::uint64_t count) {
  std::uint64_t done = 0;
  while (done < count) {
    if (mAt == mEnd) {
      // What is left is large: straight into the destination.
      if (count - done >= mStaging.size())
        return done + ReadFully(*mDecompressor, destination + done, count - done);
      if (!refill()) break;
    }
    const std::size_t step =
        static_cast<std::size_t>(std::min<std::uint64_t>(count - done, mEnd - mAt));
    std::memcpy(destination + done, mAt, step);
    mAt += step;
    done += step;
  }
  return done;
}

JsonDocumentPackReader::JsonDocumentPackReader() = default;
JsonDocumentPackReader::~JsonDocumentPackReader() { closeJsonDocumentPack(); }

bool JsonDocumentPackReader::isOpen() const { return mPrivate != nullptr; }

void JsonDocumentPackReader::closeJsonDocumentPack() {
  if (!mPrivate) return;
  mPrivate->mDecompressor->clearDelegation();
  mPrivate.reset();
}

bool JsonDocumentPackReader::fail(const char* message) {
  Log(qz::CRITICAL) << message;
  closeJsonDocumentPack();
  mReadBuffer.clear();
  return false;
}

bool JsonDocumentPackReader::initJsonDocumentPack(const std::string& pathUtf8) {
  if (isOpen()) {
    Log(qz::CRITICAL) << "JsonDocumentPackReader : A pack is already open, cannot open " << pathUtf8;
    return false;
  }
  mReadBuffer.clear();
  mPackVersion = 0;
  mCompressionType = 0;
  mProjectDbVersion = migration::Version();

  auto state = std::make_unique<Private>();
  state->mFile.open(pathUtf8, std::ios::binary);
  if (!state->mFile) {
    Log(qz::CRITICAL) << "JsonDocumentPackReader : Fail to open file " << pathUtf8;
    return false;
  }
  char header[8];
  if (!state->mFile.read(header, 8)) {
    Log(qz::CRITICAL) << "JsonDocumentPackReader : Fail to read header of " << pathUtf8;
    return false;
  }
  const std::uint32_t version = GetU32(header);
  if (version != 2 && version != 3) {
    Log(qz::CRITICAL) << "JsonDocumentPackReader : Invalid dump version";
    return false;
  }
  const auto kind = static_cast<qz::qzIoDeviceDelegable::DelegableType>(GetU32(header + 4));
  migration::Version projectDb;
  if (version == 3) {
    char numbers[8];
    if (!state->mFile.read(numbers, 8)) {
      Log(qz::CRITICAL) << "JsonDocumentPackReader : Fail to read header of " << pathUtf8;
      return false;
    }
    projectDb = migration::Version("KV_PROJECT_DB", static_cast<std::int32_t>(GetU32(numbers)),
                                   static_cast<std::int32_t>(GetU32(numbers + 4)));
  }
  state->mDecompressor = qz::qzIoDeviceCompressFactory::CreateDeCompressor(kind, mDecompressorMemory);
  if (!state->mDecompressor) {
    Log(qz::CRITICAL) << "JsonDocumentPackReader : Invalid compression type " << kind;
    return false;
  }
  if (!state->mDecompressor->beginDelegation(&state->mFileDevice)) {
    Log(qz::CRITICAL) << "JsonDocumentPackReader : Fail to initialize decompressor device";
    return false;
  }
  mPrivate = std::move(state);
  mPackVersion = version;
  mCompressionType = kind;
  mProjectDbVersion = projectDb;
  return true;
}

bool JsonDocumentPackReader::readNextDocument(bool& end) {
  const char* bytes = nullptr;
  std::uint64_t count = 0;
  if (!nextDocument(end, bytes, count)) return false;
  if (!end && bytes != mReadBuffer.data()) mReadBuffer.assign(bytes, bytes + count);
  return true;
}

bool JsonDocumentPackReader::nextDocument(bool& end, const char*& bytes, std::uint64_t& count) {
  end = false;
  if (!isOpen()) return false;
  qz::qzIoDeviceDeCompressorInterface& in = *mPrivate->mDecompressor;
  char prefix[4];
  const std::uint64_t got = mPrivate->read(prefix, 4);
  if (in.hasError()) return fail("JsonDocumentPackReader : Fail to read document");
  if (got == 0) {
    // A clean end only when the compressed stream itself ended well.
    const bool complete = in.endDelegation();
    if (!complete) return fail("JsonDocumentPackReader : Truncated pack");
    mReadBuffer.clear();
    mPrivate.reset();
    end = true;
    return true;
  }
  if (got < 4) return fail("JsonDocumentPackReader : Truncated pack");
  const std::uint32_t length = GetU32(prefix);
  if (length == 0 || length > mMaxDocumentSize)
    return fail("JsonDocumentPackReader : Invalid document size");

  // A record whole in the staged data is handed out where it lies. Others
  // of one step are read into the read buffer (no clearing, so a buffer of
  // the same size is reused as it is); longer ones grow step by step.
  if (const char* lent = mPrivate->lend(length)) {
    bytes = lent;
    count = length;
    return true;
  }
  std::uint64_t filled = 0;
  if (length <= kReadStep) {
    mReadBuffer.resize(length);
    filled = mPrivate->read(mReadBuffer.data(), length);
    if (filled < length) {
      mReadBuffer.resize(filled);
      return fail(in.hasError() ? "JsonDocumentPackReader : Fail to read document"
                                : "JsonDocumentPackReader : Truncated pack");
    }
    bytes = mReadBuffer.data();
    count = length;
    return true;
  }
  mReadBuffer.clear();
  while (filled < length) {
    const std::uint64_t step = std::min<std::uint64_t>(kReadStep, length - filled);
    mReadBuffer.resize(filled + step);
    const std::uint64_t read = mPrivate->read(mReadBuffer.data() + filled, step);
    filled += read;
    if (read < step) {
      mReadBuffer.resize(filled);
      return fail(in.hasError() ? "JsonDocumentPackReader : Fail to read document"
                                : "JsonDocumentPackReader : Truncated pack");
    }
  }
  bytes = mReadBuffer.data();
  count = length;
  return true;
}

bool JsonDocumentPackReader::readJsonDocumentPack(const std::string& pathUtf8) {
  if (!initJsonDocumentPack(pathUtf8)) return false;
  onBeginReadPack(mCompressionType);
  bool ok = true;
  for (;;) {
    bool end = false;
    const char* bytes = nullptr;
    std::uint64_t count = 0;
    if (!nextDocument(end, bytes, count)) {
      ok = false;
      break;
    }
    if (end) break;
    if (!onDocument(bytes, count)) {
      ok = false;
      break;
    }
  }
  closeJsonDocumentPack();
  onEndReadPack();
  return ok;
}

} // namespace kv

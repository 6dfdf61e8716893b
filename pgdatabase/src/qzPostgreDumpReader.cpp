// Reading the records of a "QzPgDump" stream (layout in pgdatabase/README.md).

#include <qzPgDatabase/qzPostgreDumpReader.h>

#include "PgDumpShared.h"

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDevice.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace qz::pg {

namespace {

using impl::kCompressMemory;
using impl::kDumpMagic;

// Builds a little-endian value from the highest byte down, so 2C 01 00 00 gives 300 whatever the
// host's byte order. The cast to unsigned char keeps a byte of 0x80 or more from being
// sign-extended over the higher bits.
std::uint32_t GetU32(const char* in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}
std::uint64_t GetU64(const char* in) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

} // namespace

qzPostgreDumpReader::qzPostgreDumpReader(qzIoDevice* file) : mFile(file) {}
qzPostgreDumpReader::~qzPostgreDumpReader() = default;

bool qzPostgreDumpReader::fail(const std::string& message) {
  mFailed = true;
  mError = "Restore : " + message;
  return false;
}

bool qzPostgreDumpReader::open() {
  char header[20];
  if (!mFile || mFile->readBytes(header, sizeof header) != sizeof header)
    return fail("not a QzPgDump file (too short)");
  // The magic is stored as a counted string: the length 8 in bytes 0 to 3, the characters in bytes
  // 4 to 11. The version follows at 12 and the compression type at 16.
  if (GetU32(header) != 8 || std::memcmp(header + 4, kDumpMagic, 8) != 0)
    return fail("not a QzPgDump file");
  const std::uint32_t version = GetU32(header + 12);
  if (version != kVersion)
    return fail("unsupported dump version " + std::to_string(version) + " (this build reads " +
                std::to_string(kVersion) + ")");
  mCompression = static_cast<std::int32_t>(GetU32(header + 16));
  if (mCompression != 257 && mCompression != 258 && mCompression != 259)
    return fail("unsupported compression type " + std::to_string(GetU32(header + 16)));
  mOpen = true;
  return true;
}

// One read may deliver less than was asked for, so this repeats until count bytes are in; a read
// of 0 bytes is taken as the end of the data.
bool qzPostgreDumpReader::readExact(char* data, std::uint64_t count) {
  std::uint64_t done = 0;
  while (done < count) {
    const std::uint64_t got = mFile->readBytes(data + done, count - done);
    if (got == 0) return false;
    done += got;
  }
  return true;
}

// Hands out a record still compressed, so that another thread can decompress it. False means
// either the end record or a failure, which callers tell apart by the reader's error and end
// state. Both states stick: later calls read nothing.
bool qzPostgreDumpReader::nextStored(std::uint32_t& kind, std::vector<char>& stored,
                                     std::uint64_t& plainLength) {
  stored.clear();
  if (mFailed || mEnded || !mOpen) return false;
  char head[20];
  if (!readExact(head, sizeof head)) return fail("the dump is truncated");
  kind = GetU32(head);
  plainLength = GetU64(head + 4);
  const std::uint64_t length = GetU64(head + 12);
  if (kind < RK_Contents || kind > RK_End) return fail("unknown record kind " + std::to_string(kind));
  // Tested before the stored bytes get any memory. The stored form may exceed the limit by 1 MiB,
  // which leaves room for data that grows when compressed.
  if (plainLength > kMaxRecordBytes || length > kMaxRecordBytes + (1u << 20))
    return fail("record of " + std::to_string(std::max(plainLength, length)) + " bytes");
  // Grows with the bytes actually read, never by the announced length alone.
  constexpr std::uint64_t kStep = 1u << 20;
  while (stored.size() < length) {
    const std::uint64_t step = std::min<std::uint64_t>(kStep, length - stored.size());
    const std::size_t at = stored.size();
    stored.resize(at + step);
    if (!readExact(stored.data() + at, step)) return fail("the dump is truncated");
  }
  if (kind == RK_End) {
    if (plainLength != 0) return fail("end record with data");
    mEnded = true;
    return false;
  }
  // LoadChunks takes a 4-byte table index from the start of the payload and relies on this check
  // for those bytes to exist.
  if (kind == RK_TableData && plainLength < 4) return fail("table data without a table");
  return true;
}

// Uses its arguments alone and no reader state, so the loading threads can call it while the
// reading thread goes on. On success payload holds exactly plainLength bytes.
bool qzPostgreDumpReader::Decompress(std::int32_t compression, const std::vector<char>& stored,
                                     std::uint64_t plainLength, std::vector<char>& payload,
                                     std::string& error) {
  payload.clear();
  auto decompressor = qzIoDeviceCompressFactory::CreateDeCompressor(compression, kCompressMemory);
  std::vector<char> input = stored; // the container device reads from a mutable container
  qzIoDeviceByteContainer<std::vector<char>> source(input);
  if (!decompressor || !decompressor->beginDelegation(&source)) {
    error = "Restore : cannot start the decompression";
    return false;
  }
  // The plain length is only what the file announces: the buffer grows
  // with the bytes that really come out, doubling, never past that length.
  constexpr std::uint64_t kFirstStep = 1u << 20;
  std::uint64_t done = 0;
  while (done < plainLength) {
    // For a plain length of 5 MiB the buffer grows to 1, 2, 4 and then 5 MiB. Growing whenever it
    // is full keeps the next read from asking for 0 bytes.
    if (done == payload.size())
      payload.resize(static_cast<std::size_t>(std::min(plainLength, std::max(kFirstStep, 2 * done))));
    const std::uint64_t got = decompressor->readBytes(payload.data() + done, payload.size() - done);
    if (got == 0) break;
    done += got;
  }
  char extra;
  // Asks for one byte beyond the announced length, because a longer stream would otherwise pass as
  // a silently shortened record.
  const bool more = done == plainLength && decompressor->readBytes(&extra, 1) != 0;
  decompressor->clearDelegation();
  if (done != plainLength || more) {
    error = "Restore : a record does not decompress to its length";
    payload.clear();
    return false;
  }
  return true;
}

bool qzPostgreDumpReader::next(std::uint32_t& kind, std::vector<char>& payload) {
  std::vector<char> stored;
  std::uint64_t plainLength = 0;
  payload.clear();
  if (!nextStored(kind, stored, plainLength)) return false;
  std::string error;
  if (!Decompress(mCompression, stored, plainLength, payload, error)) {
    mFailed = true;
    mError = error;
    return false;
  }
  return true;
}

} // namespace qz::pg

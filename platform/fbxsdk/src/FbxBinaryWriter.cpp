/*
 * Streams nested records into a binary FBX file through a memory buffer, so the whole document
 * never has to be held at once. Header fields not yet known are written as zeros and patched when
 * the value list or the record closes; a stack of open records holds what those patches need. The
 * first failure is kept and turns later writes into no-ops, so callers can check once at the end.
 * Calls run open, then nested beginRecord, values and endRecord, then finish.
 */
#include "FbxBinaryWriter.h"

#include "FbxBinaryFormat.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace fbxsdk_impl {
namespace {

constexpr std::size_t kFlushBytes = std::size_t(4) << 20;
// Counted in bytes before compression: 15 doubles (120 bytes) are stored raw, 16 (128 bytes) go
// through zlib.
constexpr std::size_t kCompressFrom = 128;

} // namespace

// Closes the descriptor only. Bytes still in the buffer are dropped unless finish has run.
FbxBinaryWriter::~FbxBinaryWriter() {
  if (mFile >= 0) ::close(mFile);
}

bool FbxBinaryWriter::open(const std::string& path) {
  // Set before opening because fail puts the path in front of its message.
  mPath = path;
  mFile = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (mFile < 0) {
    fail(std::string("cannot create the file: ") + std::strerror(errno));
    return false;
  }
  put(kBinarySignature, kBinarySignatureSize);
  const unsigned char marker[2] = {0x1a, 0x00};
  put(marker, 2);
  putValue(kVersion);
  return ok();
}

void FbxBinaryWriter::fail(const std::string& what) {
  // Later errors are mostly consequences of the first, so only the first is kept.
  if (mError.empty()) mError = mPath + ": " + what;
}

void FbxBinaryWriter::put(const void* data, std::size_t size) {
  if (!ok()) return;
  const char* bytes = static_cast<const char*>(data);
  mBuffer.insert(mBuffer.end(), bytes, bytes + size);
  // Tested after the whole piece is appended, so one large array can take the buffer well past the
  // threshold.
  if (mBuffer.size() >= kFlushBytes) flush();
}

// Repeats until the buffer is out, as write may take only part of it or be interrupted by a
// signal. A result of zero sets no errno and is reported as a full disk.
void FbxBinaryWriter::flush() {
  std::size_t done = 0;
  while (ok() && done < mBuffer.size()) {
    const ssize_t written = ::write(mFile, mBuffer.data() + done, mBuffer.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      fail(std::string("cannot write: ") + std::strerror(written < 0 ? errno : ENOSPC));
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  // Buffer index 0 now stands for this file offset, which patch relies on.
  mFlushed += done;
  mBuffer.clear();
}

// Overwrites a header field already emitted, in the buffer or in the file. A field is never split
// between the two: put appends it whole and flush empties the whole buffer. pwrite leaves the file
// position alone, so later appends still land at the end.
void FbxBinaryWriter::patch(std::uint64_t offset, std::uint32_t value) {
  if (!ok()) return;
  if (offset >= mFlushed) {
    std::memcpy(mBuffer.data() + (offset - mFlushed), &value, sizeof(value));
    return;
  }
  if (::pwrite(mFile, &value, sizeof(value), static_cast<off_t>(offset)) != static_cast<ssize_t>(sizeof(value)))
    fail(std::string("cannot complete a record header: ") + std::strerror(errno));
}

std::uint32_t FbxBinaryWriter::offset32(std::uint64_t offset) {
  if (offset > std::numeric_limits<std::uint32_t>::max()) {
    fail("the file grows past 4 GiB, beyond the 32-bit offsets of FBX 7.4");
    // The recorded failure keeps this zero from being written.
    return 0;
  }
  return static_cast<std::uint32_t>(offset);
}

// Starting a child ends the parent's value list, as all values must precede the first child.
void FbxBinaryWriter::beginRecord(std::string_view name) {
  if (!mOpen.empty()) {
    Open& parent = mOpen.back();
    closeValues(parent);
    parent.hasChildren = true;
  }
  if (name.size() > 255) {
    fail("record name longer than 255 bytes");
    return;
  }
  Open record;
  record.start = position();
  const std::uint32_t placeholder = 0;
  putValue(placeholder); // end offset
  putValue(placeholder); // value count
  putValue(placeholder); // value-list length
  putValue(static_cast<std::uint8_t>(name.size()));
  put(name.data(), name.size());
  record.valuesStart = position();
  mOpen.push_back(record);
}

// Makes endRecord write the closing zero header even if the record gets no children.
void FbxBinaryWriter::markBlock() {
  if (!mOpen.empty()) mOpen.back().block = true;
}

// Runs at the first child or at the record's end, whichever comes first; the flag keeps a later
// call from counting child bytes as values.
void FbxBinaryWriter::closeValues(Open& record) {
  if (record.valuesClosed) return;
  record.valuesClosed = true;
  patch(record.start + 4, record.valueCount);
  patch(record.start + 8, offset32(position() - record.valuesStart));
}

void FbxBinaryWriter::endRecord() {
  if (mOpen.empty()) return;
  Open record = mOpen.back();
  mOpen.pop_back();
  // Must precede the zero header, which would otherwise count as value bytes. A record at 27 with
  // a 4-byte name has values from 44; one int32 takes 5 bytes, so count 1, length 5 and end offset
  // 49 are patched in, or 62 with the zero header.
  closeValues(record);
  if (record.hasChildren || record.block) {
    const char zeros[kRecordHeaderSize] = {};
    put(zeros, sizeof(zeros));
  }
  patch(record.start, offset32(position()));
}

void FbxBinaryWriter::beginValue(char type) {
  if (mOpen.empty() || mOpen.back().valuesClosed) {
    fail("a value outside the value list of a record");
    return;
  }
  // An array counts as one value, whatever its length.
  ++mOpen.back().valueCount;
  put(&type, 1);
}

void FbxBinaryWriter::boolean(bool value) { byte(value ? 1 : 0); }

void FbxBinaryWriter::byte(char value) {
  beginValue('C');
  putValue(value);
}

void FbxBinaryWriter::int16(std::int16_t value) {
  beginValue('Y');
  putValue(value);
}

void FbxBinaryWriter::int32(std::int32_t value) {
  beginValue('I');
  putValue(value);
}

void FbxBinaryWriter::int64(std::int64_t value) {
  beginValue('L');
  putValue(value);
}

void FbxBinaryWriter::real32(float value) {
  beginValue('F');
  putValue(value);
}

void FbxBinaryWriter::real64(double value) {
  beginValue('D');
  putValue(value);
}

void FbxBinaryWriter::string(std::string_view value) {
  beginValue('S');
  putValue(offset32(value.size()));
  put(value.data(), value.size());
}

void FbxBinaryWriter::raw(std::string_view bytes) {
  beginValue('R');
  putValue(offset32(bytes.size()));
  put(bytes.data(), bytes.size());
}

void FbxBinaryWriter::int32s(const std::int32_t* items, std::size_t count) { array('i', items, count, 4); }

void FbxBinaryWriter::int64s(const std::int64_t* items, std::size_t count) { array('l', items, count, 8); }

void FbxBinaryWriter::real64s(const double* items, std::size_t count) { array('d', items, count, 8); }

// Layout after the type byte: item count, encoding (0 raw, 1 zlib), stored byte count, data.
void FbxBinaryWriter::array(char type, const void* items, std::size_t count, std::size_t itemSize) {
  beginValue(type);
  const std::uint64_t bytes = std::uint64_t(count) * itemSize;
  if (count > std::numeric_limits<std::uint32_t>::max() || bytes > std::numeric_limits<uLong>::max()) {
    fail("array of " + std::to_string(count) + " items, beyond the 32-bit lengths of FBX 7.4");
    return;
  }
  const std::uint32_t length = static_cast<std::uint32_t>(count);
  if (bytes < kCompressFrom) {
    putValue(length);
    putValue(std::uint32_t(0));
    putValue(static_cast<std::uint32_t>(bytes));
    put(items, static_cast<std::size_t>(bytes));
    return;
  }
  // compressBound gives the worst-case size, so the output always fits; compress2 then lowers
  // compressedSize to the bytes really used.
  uLongf compressedSize = compressBound(static_cast<uLong>(bytes));
  mCompressed.resize(compressedSize);
  if (compress2(mCompressed.data(), &compressedSize, static_cast<const Bytef*>(items), static_cast<uLong>(bytes),
                Z_BEST_SPEED) != Z_OK) {
    fail("zlib cannot compress an array");
    return;
  }
  putValue(length);
  putValue(std::uint32_t(1));
  putValue(offset32(compressedSize));
  put(mCompressed.data(), compressedSize);
}

bool FbxBinaryWriter::finish() {
  while (!mOpen.empty()) endRecord();
  // An all-zero header at top level ends the record list.
  const char zeros[kRecordHeaderSize] = {};
  put(zeros, sizeof(zeros));
  // Footer: an identifier block, padding to a 16-byte boundary, the
  // version, 120 zero bytes and the closing magic.
  const unsigned char footerId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                      0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
  put(footerId, sizeof(footerId));
  put(zeros, 4);
  // Yields 1 to 16, never 0: position 100 gets 12 bytes, while the aligned 112 gets a full 16.
  const std::size_t padding = 16 - static_cast<std::size_t>(position() % 16);
  const char pad[16] = {};
  put(pad, padding);
  putValue(kVersion);
  const char tail[120] = {};
  put(tail, sizeof(tail));
  put(kFooterMagic, sizeof(kFooterMagic));
  flush();
  if (mFile >= 0) {
    // close can report a delayed write error, so its result counts. Resetting mFile keeps the
    // destructor from closing the descriptor twice.
    if (::close(mFile) != 0) fail(std::string("cannot close: ") + std::strerror(errno));
    mFile = -1;
  }
  return ok();
}

} // namespace fbxsdk_impl

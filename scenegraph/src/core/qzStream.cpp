/*
 * Moves blocks of elements between memory and the stream's data functions, and reads and writes
 * the version header at the front. The block functions split large counts into pieces and stop at
 * the first failure. Header and block functions share mBufferNext, a byte position that a block
 * advances only once all of it has gone through. Saving registers the objects first, then writes
 * the header, then the objects, and flushes last.
 */
#include <qzSceneGraph/qzStream.h>

#include <qzSystem/qzLogObject.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace qz {

qzStream::qzStream(const qzCatalog<qzImage>* catalog) : qzBaseStream(catalog) {}

qzStream::~qzStream() = default;

bool qzStream::Load(qzIoDevice&, const std::string&) { return false; }

bool qzStream::Save(qzIoDevice&, const std::string&, bool) { return false; }

std::uint64_t qzStream::GetImageBufferNext() const { return mBufferNext; }

void qzStream::Skip(std::uint64_t n) {
  char scratch[4096];
  while (n > 0 && !isStreamError()) {
    // 10000 bytes go as pieces of 4096, 4096 and 1808. The error test in the loop condition ends a
    // long skip at the first failed piece.
    const std::uint64_t part = n < sizeof scratch ? n : sizeof scratch;
    readValues(1, part, scratch, "skipped record");
    n -= part;
  }
}

std::uint64_t qzStream::remainingBytes() const {
  const std::uint64_t size = getStreamSize();
  const std::uint64_t offset = getCurrentStreamOffset();
  // An offset at or past the end answers 0; the plain unsigned difference would wrap to a huge
  // count.
  return offset < size ? size - offset : 0;
}

bool qzStream::hasMoreRecords() { return hasRemainingData(); }

bool qzStream::readElements(int elementSize, std::uint64_t count, void* destination,
                            const char* what) {
  const std::uint64_t bytes = std::uint64_t(elementSize) * count;
  // A count from damaged data can exceed what the stream holds, so the block is measured against
  // the remaining bytes before anything is read.
  bool complete = !isStreamError() && bytes <= remainingBytes();
  auto* cursor = static_cast<char*>(destination);
  for (std::uint64_t left = count; complete && left > 0;) {
    // readData takes an int count: 3000000000 elements go as 2147483647 and then 852516353.
    const int part = left > std::uint64_t(INT_MAX) ? INT_MAX : int(left);
    complete = readData(elementSize, part, cursor);
    cursor += std::uint64_t(part) * std::uint64_t(elementSize);
    left -= std::uint64_t(part);
  }
  if (!complete) {
    if (!isStreamError()) reportDamage(what, bytes);
    // The whole destination is zeroed, pieces already read included, so a caller that ignores the
    // result finds zeros and no half-filled block.
    std::memset(destination, 0, bytes);
    return false;
  }
  toLittleEndian(elementSize, count, destination);
  mBufferNext += bytes;
  return true;
}

bool qzStream::writeElements(int elementSize, std::uint64_t count, const void* source, const char*) {
  if (isStreamError()) return false;
  const auto* cursor = static_cast<const char*>(source);
  for (std::uint64_t left = count; left > 0;) {
    const int part = left > std::uint64_t(INT_MAX) ? INT_MAX : int(left);
    if (!writeData(elementSize, part, cursor)) {
      setStreamError();
      return false;
    }
    cursor += std::uint64_t(part) * std::uint64_t(elementSize);
    left -= std::uint64_t(part);
  }
  mBufferNext += std::uint64_t(elementSize) * count;
  return true;
}

bool qzStream::readHeader() {
  char text[qzStreamVersion::LENGTH_V4 + 1] = {};
  int length = 0;
  readNullTerminatedString(length, text, int(sizeof text));
  // The length counts the closing zero byte, hence the test of the last character. A version newer
  // than Output() is refused like a malformed one, and either sets the stream error.
  if ((length == qzStreamVersion::LENGTH_V6 || length == qzStreamVersion::LENGTH_V4) &&
      text[length - 1] == '\0') {
    const qzStreamVersion version(text, length);
    if (version.IsValid() && version <= qzStreamVersion::Output()) {
      SetVersion(version);
      mBufferNext += std::uint64_t(length);
      return true;
    }
  }
  setStreamError();
  return false;
}

bool qzStream::load() { return loadRecords(true); }

bool qzStream::save(bool continueWriting) {
  clearStreamError();
  registerTopLevel();
  if (!continueWriting) {
    mBufferNext = 0;
    if (GetVersion().GetMajor() < 6) {
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Too old version to save file stream";
      return false;
    }
    // "QEB 6.32" and its zero byte; a version that needs more characters is
    // cut to the 9 bytes of the header.
    char header[32] = {};
    // The minor number is padded to two digits: 6.2 becomes "QEB 6.02", eight characters and the
    // zero byte.
    std::snprintf(header, sizeof header, "QEB %01d.%02d", GetVersion().GetMajor(), GetVersion().GetMinor());
    header[qzStreamVersion::LENGTH_V6 - 1] = '\0';
    writeNullTerminatedString(qzStreamVersion::LENGTH_V6, header);
    mBufferNext += qzStreamVersion::LENGTH_V6;
  }
  if (!writeOrderedObjects(true)) return false;
  // Flushing comes before the error test so that a failure while the buffered bytes go out still
  // makes the save answer false.
  flushWriteBuffer();
  return !isStreamError();
}

} // namespace qz

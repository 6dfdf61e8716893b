/*
 * Moves an object stream between a qzIoDevice and the qzStream base class through one buffer that
 * serves either reading or writing. Load measures the device, fills the buffer and lets the base
 * class parse, with bytes leaving the buffer through readData, Skip and readNullTerminatedString.
 * Save runs the other way, through put and flushWriteBuffer. During a load, mRemaining equals
 * mUnread plus the bytes between mCursor and mFilled. The device pointers are set only while Load
 * or Save runs.
 */
#include <qzSceneGraph/qzFileStream.h>

#include <qzSystem/qzIoDevice.h>

#include <algorithm>
#include <cstring>
#include <iostream>

namespace qz {

namespace {

// The buffer holds whole 8-byte values; a size below 8 would leave no room
// at all and the reader would never advance.
std::int32_t usableBufferSize(std::int32_t requested) {
  // 20 becomes 16, and 5 becomes 0, which the next line raises to 8.
  std::int32_t size = requested - requested % 8;
  if (size < 8) size = 8;
  if (size != requested)
    std::cout << "Warning stream size has been truncatured to be a multiple of 8 (qz::qzStream constructor)\n";
  return size;
}

} // namespace

qzFileStream::qzFileStream(std::int32_t bufferSize, const qzCatalog<qzImage>* images, char* buffer)
    : qzStream(images), mBufferSize(usableBufferSize(bufferSize)) {
  // A given buffer smaller than the usable size (a request below 8) is not
  // written past: the stream then uses one of its own.
  if (buffer && mBufferSize <= bufferSize) {
    // The caller keeps ownership; mOwnsBuffer is set only for a buffer allocated here.
    mBuffer = buffer;
  } else {
    mBuffer = new char[std::size_t(mBufferSize)];
    mOwnsBuffer = true;
  }
  mBufferEnd = mBuffer + mBufferSize;
  mCursor = mFilled = mBuffer;
}

qzFileStream::~qzFileStream() {
  if (mOwnsBuffer) delete[] mBuffer;
}

void qzFileStream::resetCounters() {
  mRemaining = 0;
  mUnread = 0;
  mCursor = mFilled = mBuffer;
}

bool qzFileStream::Load(qzIoDevice& device, const std::string& name) {
  setFilenameToLoad(name);
  clearObjectMap();
  RemoveAllToLevel();
  clearStreamError();
  mBufferNext = 0;
  resetCounters();
  mStreamSize = 0;
  mReadDevice = &device;

  bool loaded = false;
  if (!device.hasError() && device.seekg(0, qzIoDevice::FROM_END)) {
    mStreamSize = device.tellg();
    if (device.seekg(0, qzIoDevice::FROM_BEGIN) && mStreamSize >= std::uint64_t(qzStreamVersion::LENGTH_V6)) {
      mRemaining = mUnread = mStreamSize;
      loaded = refill() && readHeader() && load();
    }
  }
  mReadDevice = nullptr;
  resetCounters();
  if (!loaded) setStreamError();
  return loaded;
}

bool qzFileStream::refill() {
  const std::uint64_t part = std::min<std::uint64_t>(mUnread, std::uint64_t(mBufferSize));
  mCursor = mFilled = mBuffer;
  if (part == 0) return false;
  if (mReadDevice->readBytes(mBuffer, part) != part) {
    // Clearing mUnread makes later refills fail too, so a short read cannot be followed by
    // misplaced data.
    mUnread = 0;
    return false;
  }
  mUnread -= part;
  mFilled = mBuffer + part;
  return true;
}

bool qzFileStream::copyOut(char* destination, std::uint64_t bytes) {
  while (bytes > 0) {
    // Refilling only when the buffer is empty lets one value span two fills: with 3 bytes left, an
    // 8-byte value takes those 3 and then 5 from the next fill.
    if (mCursor == mFilled && !refill()) return false;
    const std::uint64_t part = std::min<std::uint64_t>(bytes, std::uint64_t(mFilled - mCursor));
    std::memcpy(destination, mCursor, part);
    mCursor += part;
    destination += part;
    bytes -= part;
  }
  return true;
}

bool qzFileStream::readData(int elementSize, int count, void* destination) {
  if (!mReadDevice || elementSize < 0 || count < 0) return false;
  const std::uint64_t bytes = std::uint64_t(elementSize) * std::uint64_t(count);
  if (bytes > mRemaining) {
    // Nothing is copied for a request that overruns the stream, and the zeroed counters make later
    // non-empty reads fail as well.
    mRemaining = mUnread = 0;
    return false;
  }
  mRemaining -= bytes;
  return copyOut(static_cast<char*>(destination), bytes);
}

// length counts the terminator; text has one only if it was found within capacity and before the
// data ran out.
void qzFileStream::readNullTerminatedString(int& length, char* text, int capacity) {
  // Byte by byte through the buffer, so that the header may straddle a
  // refill whatever the buffer size.
  length = 0;
  while (length < capacity && mRemaining > 0) {
    --mRemaining;
    if (!copyOut(text + length, 1)) {
      mRemaining = 0;
      return;
    }
    if (text[length++] == '\0') return;
  }
}

void qzFileStream::Skip(std::uint64_t count) {
  if (isStreamError()) return;
  if (count > mRemaining) {
    mRemaining = mUnread = 0;
    setStreamError();
    return;
  }
  mRemaining -= count;
  mBufferNext += count;
  const std::uint64_t inBuffer = std::uint64_t(mFilled - mCursor);
  if (count <= inBuffer) {
    mCursor += count;
    return;
  }
  // With an 8-byte buffer holding 3 unread bytes, skipping 30 leaves 27 beyond it: 24 are passed
  // by seeking and the last 3 by refilling and moving the cursor.
  const std::uint64_t beyond = count - inBuffer;
  const std::uint64_t whole = beyond - beyond % std::uint64_t(mBufferSize);
  const std::uint64_t rest = beyond - whole;
  mCursor = mFilled;
  if (whole > 0) {
    // The device stands just behind the bytes already buffered, so a relative seek over whole
    // buffers lands where the next refill must start.
    if (whole > mUnread || !mReadDevice->seekg(std::int64_t(whole), qzIoDevice::FROM_CURRENT)) {
      mRemaining = mUnread = 0;
      setStreamError();
      return;
    }
    mUnread -= whole;
  }
  if (rest > 0) {
    if (!refill()) {
      mRemaining = 0;
      setStreamError();
      return;
    }
    mCursor += rest;
  }
}

bool qzFileStream::Save(qzIoDevice& device, const std::string& name, bool append) {
  setFilenameToLoad(name);
  clearObjectMap();
  resetCounters();
  mStreamSize = 0;
  mWriteDevice = &device;
  mBufferNext = append ? device.tellp() : 0;
  bool saved = false;
  if (device.hasError()) setStreamError();
  else saved = save(append);
  mWriteDevice = nullptr;
  resetCounters();
  // Failed writes only set the stream error, so both results are needed.
  return saved && !isStreamError();
}

// mWriteDevice must be set: without it flushWriteBuffer leaves a full buffer as it is and the loop
// would not end. A full buffer is flushed at once, so there is room on each entry.
void qzFileStream::put(const char* source, std::uint64_t bytes) {
  while (bytes > 0) {
    const std::uint64_t part = std::min<std::uint64_t>(bytes, std::uint64_t(mBufferEnd - mCursor));
    std::memcpy(mCursor, source, part);
    mCursor += part;
    source += part;
    bytes -= part;
    if (mCursor == mBufferEnd) flushWriteBuffer();
  }
}

bool qzFileStream::writeData(int elementSize, int count, const void* source) {
  if (!mWriteDevice || elementSize < 0 || count < 0) return false;
  put(static_cast<const char*>(source), std::uint64_t(elementSize) * std::uint64_t(count));
  return true;
}

void qzFileStream::writeNullTerminatedString(int length, const char* text) {
  if (mWriteDevice && length > 0) put(text, std::uint64_t(length));
}

void qzFileStream::flushWriteBuffer() {
  if (!mWriteDevice) return;
  const std::uint64_t filled = std::uint64_t(mCursor - mBuffer);
  mCursor = mBuffer;
  if (filled == 0) return;
  // A failed write fails the save; the rest is still written.
  if (mWriteDevice->writeBytes(mBuffer, filled) != filled || mWriteDevice->hasError()) setStreamError();
}

} // namespace qz

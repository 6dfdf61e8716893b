/*
 * Saves and loads an object stream in a container: a header with the payload size and a list of
 * filter types, then the payload passed through that chain of filters. Load checks the header,
 * links the filters and lets the base class read, which draws its bytes through readData and a
 * lookahead window. Save writes a size of zero first and fills in the real one at the end, so its
 * device must be able to seek. convertDelegableChain changes the filters of a container without
 * reading its objects. The filters a chain names must be registered beforehand.
 */
#include <qzSceneGraph/qzUniversalStream.h>

#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

const char kMagic[4] = {'Q', 'U', 'B', '\0'};
constexpr std::uint64_t kCopyBlock = 1048576;
// A filter may refuse one large write (the deflate compressor refuses
// 1 GiB): a record's bytes reach the write device in pieces of at most this.
constexpr std::uint64_t kMostPerWrite = std::uint64_t(256) << 20;

template <class T> bool readValue(qzIoDevice& device, T& value) {
  return device.readBytes(reinterpret_cast<char*>(&value), sizeof value) == sizeof value;
}

// Values are written as they lie in memory and read back the same way, so the header has the byte
// order of the machine that wrote it.
template <class T> void writeValue(qzIoDevice& device, const T& value) {
  device.writeBytes(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

qzUniversalStream::qzUniversalStream(const qzCatalog<qzImage>* images)
    : qzStream(images), mScratch(kScratchSize) {}

qzUniversalStream::~qzUniversalStream() = default;

// Two filters of one type may coexist only if they share no flag, for instance one for reading and
// one for writing. This keeps the lookup in getDeviceChain unambiguous.
bool qzUniversalStream::registerIoDeviceDelegable(qzIoDeviceDelegable* filter) {
  if (!filter) return false;
  for (const qzIoDeviceDelegable* known : mFilters)
    if (known == filter || (known->getType() == filter->getType() && (known->getFlags() & filter->getFlags()) != 0))
      return false;
  mFilters.push_back(filter);
  return true;
}

bool qzUniversalStream::unregisterIoDeviceDelegable(qzIoDeviceDelegable* filter) {
  const auto at = std::find(mFilters.begin(), mFilters.end(), filter);
  if (at == mFilters.end()) return false;
  mFilters.erase(at);
  return true;
}

// The chain keeps the order of types: the first filter is the one the stream talks to, the last
// one sits next to the device. After a false return the chain may be partly filled and must not be
// used.
bool qzUniversalStream::getDeviceChain(tChain& chain, const tTypes& types,
                                       qzIoDeviceDelegable::DelegableFlag flags) const {
  chain.clear();
  for (const tDelegableType type : types) {
    const auto found = std::find_if(mFilters.begin(), mFilters.end(), [&](const qzIoDeviceDelegable* filter) {
      return filter->getType() == type && (filter->getFlags() & flags) == flags;
    });
    if (found == mFilters.end()) {
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
          << "Missing qzIoDeviceDelegable of type " << type << " with flags " << int(flags);
      return false;
    }
    // A filter passes its data on to one next device, so the same object cannot stand at two
    // places of a chain.
    if (std::find(chain.begin(), chain.end(), *found) != chain.end()) {
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Missing qzIoDeviceDelegable could not be used twice";
      return false;
    }
    chain.push_back(*found);
  }
  return true;
}

// Links the chain from the device upward: for {A, B}, B begins on base, then A on B, and top
// becomes A. Written bytes pass A before B, and read bytes are undone by B first. An empty chain
// leaves base as the top.
bool qzUniversalStream::InitializeDelegationChain(const tChain& chain, qzIoDevice& base, qzIoDevice*& top) {
  top = &base;
  for (std::size_t i = chain.size(); i-- > 0;) {
    qzIoDevice* next = i + 1 == chain.size() ? &base : chain[i + 1];
    if (!chain[i]->beginDelegation(next)) {
      qzLogObject(DEBUG, "", qzLog::editPtr())
          << "qzUniversalStream::InitializeDelegationChain fail to beginDelegation of " << chain[i]->getType();
      // The filters already begun are detached without finishing a run that
      // never carried data.
      for (std::size_t j = i + 1; j < chain.size(); ++j) chain[j]->clearDelegation();
      return false;
    }
  }
  if (!chain.empty()) top = chain.front();
  return true;
}

// Ends the filters from the stream's side toward the device, because a filter may still push its
// last bytes into the next one, which must be open to take them.
bool qzUniversalStream::FinalizeDelegationChain(const tChain& chain, qzIoDevice& base) {
  for (qzIoDeviceDelegable* filter : chain)
    if (!filter->endDelegation()) return false;
  return base.good();
}

// Leaves the device at the first payload byte. The fields come in the order magic, version,
// payload size, filter count and filter types, and must match WriteQubHeader.
bool qzUniversalStream::ReadQubHeader(qzIoDevice& device, tTypes& types, std::uint64_t& payloadSize) {
  char magic[4] = {};
  std::uint32_t version = 0;
  std::uint8_t count = 0;
  if (device.readBytes(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0) return false;
  if (!readValue(device, version) || version != kContainerVersion) return false;
  if (!readValue(device, payloadSize) || !readValue(device, count)) return false;
  // The count is a single byte, so a damaged header can ask for 255 entries at most.
  types.resize(count);
  for (tDelegableType& type : types)
    if (!readValue(device, type)) return false;
  return device.good();
}

// Returns the position of the size field, for savePayload to fill in later. Zero can mean failure
// because the magic always comes before that field.
std::uint64_t qzUniversalStream::WriteQubHeader(qzIoDevice& device, const tTypes& types,
                                                std::uint64_t payloadSize) {
  device.writeBytes(kMagic, 4);
  writeValue(device, kContainerVersion);
  const std::uint64_t sizeAt = device.tellp();
  writeValue(device, payloadSize);
  // The count has to fit the one byte it is stored in.
  if (types.size() > 255) return 0;
  writeValue(device, std::uint8_t(types.size()));
  for (const tDelegableType type : types) writeValue(device, type);
  return device.good() ? sizeAt : 0;
}

bool qzUniversalStream::Load(qzIoDevice& device, const std::string& name) {
  setFilenameToLoad(name);
  clearObjectMap();
  RemoveAllToLevel();
  clearStreamError();
  mBufferNext = 0;
  const bool loaded = loadPayload(device);
  // The cleanup runs after success and failure alike, so that no pointer to the caller's device
  // outlives the call.
  mReadDevice = nullptr;
  mUnread = 0;
  mFiltered = false;
  mReadAhead = false;
  mDeviceError = false;
  // A block is kept for the next load; what a large count made it grow to
  // is not.
  if (mAhead.size() > kReadAheadBlock) std::vector<char>().swap(mAhead);
  // The window may point into memory the device lent or into the block just released, so it is
  // dropped last, whatever the outcome.
  setAhead(nullptr, nullptr);
  if (!loaded) setStreamError();
  return loaded;
}

// Sets up one of three ways of reading: filtered, with lookahead and a size that is only claimed;
// unfiltered and measured, with the bytes lent where possible; unfiltered but not measurable, with
// a claimed size and no lookahead.
bool qzUniversalStream::loadPayload(qzIoDevice& device) {
  tTypes types;
  if (!ReadQubHeader(device, types, mPayloadSize)) return false;
  mUnread = mPayloadSize;
  // Whether the payload's length is only what the header claims.
  bool claimed = !types.empty();
  if (types.empty()) {
    // Unfiltered, the payload lies in the device as it is: a size beyond
    // what the device holds is a truncated or damaged container, and is
    // refused before the size bounds any read. A device that cannot be
    // measured (a pipe) leaves the size a claim like a filtered one.
    const std::uint64_t at = device.tellg();
    if (device.seekg(0, qzIoDevice::FROM_END)) {
      // Without filters the header takes 17 bytes, so a container at the start of its device that
      // claims 100 payload bytes needs an end of at least 117. More data may follow. Testing end <
      // at first keeps the unsigned difference from wrapping.
      const std::uint64_t end = device.tellg();
      if (!device.seekg(std::int64_t(at), qzIoDevice::FROM_BEGIN) || end < at || end - at < mPayloadSize)
        return false;
    } else {
      claimed = true;
    }
  }
  tChain chain;
  qzIoDevice* top = nullptr;
  if (!getDeviceChain(chain, types, qzIoDeviceDelegable::DELEGABLE_READ) ||
      !InitializeDelegationChain(chain, device, top))
    return false;
  mReadDevice = top;
  // Despite the name this is also true for an unfiltered device that cannot be measured: it makes
  // ensureReadable test large requests.
  mFiltered = claimed;
  mReadAhead = !chain.empty();
  mDeviceError = false;
  setAhead(nullptr, nullptr);
  if (chain.empty() && !claimed) {
    // A measured payload in memory is read where it lies: the device lends
    // it, as much as it holds up to the payload's end, and the reads after
    // that go to the device as before.
    const char* lent = nullptr;
    const std::uint64_t got = device.lendBytes(lent, mPayloadSize);
    // Lent bytes count as taken from the device; mUnread holds only what is still to be fetched
    // from it.
    mUnread -= got;
    if (got > 0) setAhead(lent, lent + got);
  }
  const bool read = top->good() && readHeader() && load();
  bool ended = true;
  // endDelegation stands before the && so that every filter is ended, even after an earlier one
  // failed.
  for (qzIoDeviceDelegable* filter : chain) ended = filter->endDelegation() && ended;
  return read && ended && (chain.empty() || device.good());
}

bool qzUniversalStream::Save(qzIoDevice& device, const std::string& name, bool append) {
  setFilenameToLoad(name);
  clearObjectMap();
  clearStreamError();
  mBufferNext = 0;
  mPayloadSize = 0;
  // Appending is not supported: it fails before a byte is written to the device.
  const bool saved = !append && savePayload(device);
  mWriteDevice = nullptr;
  if (!saved) {
    setStreamError();
    RemoveAllToLevel();
  }
  return saved;
}

// The size is known only after the objects have passed through writeData, so the header is written
// with zero and patched afterwards.
bool qzUniversalStream::savePayload(qzIoDevice& device) {
  const std::uint64_t sizeAt = WriteQubHeader(device, mSaveChain, 0);
  if (sizeAt == 0) return false;
  tChain chain;
  qzIoDevice* top = nullptr;
  if (!getDeviceChain(chain, mSaveChain, qzIoDeviceDelegable::DELEGABLE_WRITE) ||
      !InitializeDelegationChain(chain, device, top))
    return false;
  mWriteDevice = top;
  const bool written = top->good() && save(false);
  // The chain is finalized before written is looked at, so the filters are ended after a failed
  // save too.
  if (!FinalizeDelegationChain(chain, device) || !written) return false;
  // Taken after the filters have ended, since they may write their last bytes only then.
  const std::uint64_t end = device.tellp();
  if (!device.seekp(std::int64_t(sizeAt), qzIoDevice::FROM_BEGIN)) return false;
  writeValue(device, mPayloadSize);
  // Back to the end, so that whatever the caller writes next follows the container instead of
  // overwriting the payload.
  device.seekp(std::int64_t(end), qzIoDevice::FROM_BEGIN);
  return device.good();
}

// With replace the new types take the place of the old ones, otherwise they are added on the
// device's side. The payload size is carried over unchanged because it counts the bytes before any
// filter.
bool qzUniversalStream::convertDelegableChain(qzIoDevice& input, qzIoDevice& output, tTypes types, bool replace,
                                              bool removeDuplicates) {
  tTypes inTypes;
  std::uint64_t payloadSize = 0;
  if (!ReadQubHeader(input, inTypes, payloadSize)) return false;
  tTypes outTypes = replace ? tTypes() : inTypes;
  outTypes.insert(outTypes.end(), types.begin(), types.end());
  if (removeDuplicates) {
    // The first occurrence stays: {A, B, A} becomes {A, B}.
    tTypes kept;
    for (const tDelegableType type : outTypes)
      if (std::find(kept.begin(), kept.end(), type) == kept.end()) kept.push_back(type);
    outTypes.swap(kept);
  }
  if (WriteQubHeader(output, outTypes, payloadSize) == 0) return false;

  // Filters that both lists begin with need not be undone. From {A, B} to {A, C} only B is removed
  // and C applied, while the bytes stay encoded by A throughout.
  std::size_t shared = 0;
  while (shared < inTypes.size() && shared < outTypes.size() && inTypes[shared] == outTypes[shared]) ++shared;
  const tTypes inRest(inTypes.begin() + std::ptrdiff_t(shared), inTypes.end());
  const tTypes outRest(outTypes.begin() + std::ptrdiff_t(shared), outTypes.end());

  tChain inChain, outChain;
  qzIoDevice* inTop = nullptr;
  qzIoDevice* outTop = nullptr;
  if (!getDeviceChain(inChain, inRest, qzIoDeviceDelegable::DELEGABLE_READ) ||
      !getDeviceChain(outChain, outRest, qzIoDeviceDelegable::DELEGABLE_WRITE) ||
      !InitializeDelegationChain(inChain, input, inTop))
    return false;
  if (!InitializeDelegationChain(outChain, output, outTop)) {
    // The input filters have already begun and must be released before returning.
    FinalizeDelegationChain(inChain, input);
    return false;
  }

  std::vector<char> block(kCopyBlock);
  bool copied = true;
  std::uint64_t total = 0;
  while (inTop->good() && outTop->good()) {
    const std::uint64_t got = inTop->readBytes(block.data(), kCopyBlock);
    // Only an empty read ends the copy; a short one is passed on as it is.
    if (got == 0) break;
    total += got;
    if (outTop->writeBytes(block.data(), got) != got) {
      copied = false;
      break;
    }
  }
  // With every input filter undone the copied bytes are the object stream
  // itself, so a truncated input shows: fewer bytes than the header's size.
  const bool whole = shared > 0 || total >= payloadSize;
  copied = copied && whole && inTop->good() && outTop->good();
  // Both chains are finalized before the results are combined, so a failure on one side does not
  // leave the other open.
  const bool inEnded = FinalizeDelegationChain(inChain, input);
  const bool outEnded = FinalizeDelegationChain(outChain, output);
  return copied && inEnded && outEnded;
}

// Serves the window first, then the device; a result below bytes means the device ran short. With
// 4 bytes in the window and 10 asked for, 4 are copied and the other 6 come from a new block. A
// remainder of a whole block or more goes straight to the destination, which saves a copy.
std::uint64_t qzUniversalStream::pull(char* destination, std::uint64_t bytes) {
  const std::uint64_t taken = std::min<std::uint64_t>(bytes, std::uint64_t(mAheadEnd - mWindow));
  if (taken > 0) {
    std::memcpy(destination, mWindow, taken);
    mWindow += taken;
  }
  if (taken == bytes) return bytes;
  if (mReadAhead && bytes - taken < kReadAheadBlock) {
    // A filter pays a call per read, and most records are a few bytes: the
    // decoded payload is taken a block at a time, never past its end.
    const std::size_t block = std::size_t(std::min<std::uint64_t>(kReadAheadBlock, mUnread));
    // The window is empty at this point, so the buffer may be overwritten or moved.
    if (mAhead.size() < block) mAhead.resize(block);
    const std::uint64_t got = readDevice(mAhead.data(), block);
    setAhead(mAhead.data(), mAhead.data() + got);
    const std::uint64_t served = std::min<std::uint64_t>(bytes - taken, got);
    std::memcpy(destination + taken, mWindow, served);
    mWindow += served;
    return taken + served;
  }
  return taken + readDevice(destination + taken, bytes - taken);
}

// Payload reads go through here to keep mUnread and mDeviceError in step with the device. The
// subtraction is capped so that the unsigned count cannot wrap below zero.
std::uint64_t qzUniversalStream::readDevice(char* destination, std::uint64_t bytes) {
  const std::uint64_t got = mReadDevice->readBytes(destination, bytes);
  mUnread -= std::min(got, mUnread);
  mDeviceError = mReadDevice->hasError();
  return got;
}

// Call this after readDevice, since it looks at mDeviceError. After an error mWindowEnd closes the
// window for readers that go by it, while mAheadEnd still marks the bytes pull can hand out.
void qzUniversalStream::setAhead(const char* begin, const char* end) {
  mWindow = begin;
  mAheadEnd = end;
  mWindowEnd = mDeviceError ? begin : end;
}

// Tests a large request against a size that is only claimed, by actually fetching the bytes; they
// stay in the window for the reads that follow. False means the data ended first, and what did
// arrive is kept. Small requests and measured payloads pass without a read.
bool qzUniversalStream::ensureReadable(std::uint64_t bytes) {
  // A payload whose size is only claimed is never lent (loadPayload), so
  // the lookahead below lies in mAhead.
  if (!mFiltered || !mReadDevice || bytes <= kTrustedRequest) return true;
  std::size_t size = std::size_t(mAheadEnd - mWindow);
  if (size >= bytes) return true;
  // The unread bytes move to the front because new ones are appended at offset size. The ranges
  // may overlap, hence memmove.
  if (size > 0) std::memmove(mAhead.data(), mWindow, size);
  // Grown block by block as the bytes arrive, never to the claimed size.
  bool complete = true;
  while (complete && size < bytes) {
    const std::size_t block = std::size_t(std::min<std::uint64_t>(bytes - size, kCopyBlock));
    if (mAhead.size() < size + block) mAhead.resize(size + block);
    const std::uint64_t got = readDevice(mAhead.data() + size, block);
    size += std::size_t(got);
    complete = got == block;
  }
  // Resizing may have moved the buffer, so the window is set anew even when the data fell short.
  setAhead(mAhead.data(), mAhead.data() + size);
  return complete;
}

bool qzUniversalStream::readData(int elementSize, int count, void* destination) {
  if (!mReadDevice || elementSize < 0 || count < 0) return false;
  // Widened before multiplying: the product of two non-negative ints always fits 64 bits. It is
  // then held against what is left of the payload, so that no read runs into data behind the
  // container.
  const std::uint64_t bytes = std::uint64_t(elementSize) * std::uint64_t(count);
  return bytes <= unconsumed() && pull(static_cast<char*>(destination), bytes) == bytes && !mDeviceError;
}

// Stops after the terminator, which length includes, or at the capacity, the scratch size or the
// payload's end. In those last cases the text has no terminator and no error is set; only a failed
// read sets one.
void qzUniversalStream::readNullTerminatedString(int& length, char* text, int capacity) {
  length = 0;
  const int limit = std::min(capacity, int(kScratchSize));
  while (length < limit && unconsumed() > 0 && mReadDevice) {
    if (pull(text + length, 1) != 1) {
      setStreamError();
      return;
    }
    if (text[length++] == '\0') return;
  }
}

// Reads and discards, in pieces that fit the scratch buffer. The error test ends the loop early
// when a large count meets a broken stream.
void qzUniversalStream::Skip(std::uint64_t count) {
  while (count > 0 && !isStreamError()) {
    const std::uint64_t part = std::min<std::uint64_t>(count, kScratchSize);
    readValues(1, part, mScratch.data(), "skipped record");
    count -= part;
  }
}

bool qzUniversalStream::writeData(int elementSize, int count, const void* source) {
  if (!mWriteDevice || elementSize < 0 || count < 0) return false;
  const std::uint64_t bytes = std::uint64_t(elementSize) * std::uint64_t(count);
  const char* from = static_cast<const char*>(source);
  for (std::uint64_t done = 0; done < bytes;) {
    // A record of 600 MiB goes out as 256, 256 and 88 MiB.
    const std::uint64_t piece = std::min(bytes - done, kMostPerWrite);
    if (mWriteDevice->writeBytes(from + done, piece) != piece || mWriteDevice->hasError()) {
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
          << "qzUniversalStream: the write device refused " << piece << " bytes of a " << bytes
          << "-byte record at payload offset " << (mPayloadSize + done);
      return false;
    }
    done += piece;
  }
  // Counts the bytes as they were before filtering and only once the whole record is taken;
  // savePayload puts this sum in the header.
  mPayloadSize += bytes;
  return true;
}

// Writes exactly length bytes, so a terminator is stored only when length includes it.
void qzUniversalStream::writeNullTerminatedString(int length, const char* text) {
  if (!mWriteDevice || length <= 0) return;
  if (mWriteDevice->writeBytes(text, std::uint64_t(length)) != std::uint64_t(length)) setStreamError();
  mPayloadSize += std::uint64_t(length);
}

} // namespace qz

#include <qzSceneGraph/qzBaseStream.h>

#include <qzSceneGraph/qzDataStreamLoader.h>
#include <qzSceneGraph/qzRttiInterface.h>

#include "qzSpatialWalk.h"

#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

namespace qz {

namespace {

constexpr const char* kTopLevelMarker = "Top Level";
constexpr int kTopLevelMarkerBytes = 4 + 9;

/// The factories of the type names that one load has met. A load names a
/// few types over and over, and the registry's look-up hashes the whole name
/// each time; here a name is compared with the few met before. Only names
/// that have a factory are kept, and only the first kKept of them, so that a
/// stream of made-up names cannot grow it; the others go to the registry.
/// The functions are copied, so that the table holds nothing of the
/// registry's own.
class tLoadFactories {
public:
  qzRttiInterface::FactoryFunction find(const std::string& name) {
    for (std::size_t i = 0; i < mCount; ++i)
      if (mNames[i] == name) return mFactories[i];
    const qzRttiInterface::FactoryFunction* found = qzRttiInterface::GetFactory(name);
    if (found == nullptr) return nullptr;
    if (mCount < kKept) {
      mNames[mCount] = name;
      mFactories[mCount++] = *found;
    }
    return *found;
  }

private:
  static constexpr std::size_t kKept = 8;
  std::string mNames[kKept];
  qzRttiInterface::FactoryFunction mFactories[kKept] = {};
  std::size_t mCount = 0;
};

} // namespace

qzBaseStream::qzBaseStream(const qzCatalog<qzImage>* catalog)
    : mImgCatalog(catalog ? *catalog : qzCatalog<qzImage>("StreamImgCatalog")) {}

qzBaseStream::qzBaseStream(const qzBaseStream& other) : mImgCatalog(other.mImgCatalog) {
  copyFrom(other);
}

qzBaseStream& qzBaseStream::operator=(const qzBaseStream& other) {
  if (this != &other) {
    mImgCatalog = other.mImgCatalog;
    clearObjectMap();
    // The new list is referenced before the old one is released: both may
    // hold the same objects.
    std::vector<qzRttiInterface*> old;
    old.swap(mTopLevel);
    mTopLevelSet.clear();
    copyFrom(other);
    for (qzRttiInterface* object : old) object->DecrementReferences();
  }
  return *this;
}

void qzBaseStream::copyFrom(const qzBaseStream& other) {
  mVersion = other.mVersion;
  mFileName = other.mFileName;
  mNotifier = other.mNotifier;
  mLoaders = other.mLoaders;
  mTopLevel = other.mTopLevel;
  mTopLevelSet = other.mTopLevelSet;
  for (qzRttiInterface* object : mTopLevel) object->IncrementReferences();
}

qzBaseStream::~qzBaseStream() {
  clearObjectMap();
  RemoveAllToLevel();
  delete[] mBuffer;
}

std::uint64_t qzBaseStream::GetImageBufferNext() const {
  return mBufferNext + std::uint64_t(mVersion.GetMajor() < 6 ? qzStreamVersion::LENGTH_V4
                                                             : qzStreamVersion::LENGTH_V6);
}

void qzBaseStream::setStreamError() { mStreamError = true; }

bool qzBaseStream::isStreamError() const { return mStreamError; }

void qzBaseStream::Skip(std::uint64_t n) {
  if (isStreamError()) return;
  if (n > remainingBytes()) {
    reportDamage("skipped record", n);
    return;
  }
  mBufferNext += n;
  // A buffer load's window is the rest of the buffer.
  if (mWindow != nullptr) mWindow += n;
}

void qzBaseStream::reportDamage(const char* what, std::uint64_t bytes) {
  if (!mDamageLogged) {
    mDamageLogged = true;
    qzLogObject(WARNING, "qzstream", qzLog::editPtr())
        << "Damaged object stream" << (mFileName.empty() ? "" : " '") << mFileName
        << (mFileName.empty() ? "" : "'") << ": cannot read " << what << " (" << bytes
        << " bytes) at offset " << currentOffset() << ", " << remainingBytes() << " bytes left";
  }
  setStreamError();
}

void qzBaseStream::toLittleEndian(int elementSize, std::uint64_t count, void* data) {
  if constexpr (std::endian::native == std::endian::little) {
    (void)elementSize, (void)count, (void)data;
  } else {
    auto* bytes = static_cast<unsigned char*>(data);
    for (std::uint64_t i = 0; i < count; ++i, bytes += elementSize)
      std::reverse(bytes, bytes + elementSize);
  }
}

std::uint64_t qzBaseStream::remainingBytes() const {
  return mBufferNext < mBufferSize ? mBufferSize - mBufferNext : 0;
}

bool qzBaseStream::hasMoreRecords() { return mBufferNext < mBufferSize; }

bool qzBaseStream::readElements(int elementSize, std::uint64_t count, void* destination,
                                const char* what) {
  const std::uint64_t bytes = std::uint64_t(elementSize) * count;
  if (isStreamError() || mReadBuffer == nullptr || bytes > remainingBytes()) {
    if (!isStreamError()) reportDamage(what, bytes);
    std::memset(destination, 0, bytes);
    return false;
  }
  std::memcpy(destination, mReadBuffer + mBufferNext, bytes);
  toLittleEndian(elementSize, count, destination);
  mBufferNext += bytes;
  return true;
}

bool qzBaseStream::writeElements(int elementSize, std::uint64_t count, const void* source,
                                 const char*) {
  const std::uint64_t bytes = std::uint64_t(elementSize) * count;
  if (isStreamError() || mBuffer == nullptr || bytes > mBufferSize - std::min(mBufferNext, mBufferSize)) {
    // Only an object that writes more than its GetDiskUsed gets here; the
    // save fails on the size check.
    setStreamError();
    return false;
  }
  std::memcpy(mBuffer + mBufferNext, source, bytes);
  toLittleEndian(elementSize, count, mBuffer + mBufferNext);
  mBufferNext += bytes;
  return true;
}

bool qzBaseStream::checkRemaining(std::int64_t count, std::uint64_t bytesPerElement, const char* what) {
  if (isStreamError()) return false;
  // Bytes in the read window are both left and readable: most counts of a
  // load are small and need neither the division nor the device.
  const std::ptrdiff_t room = mWindowEnd - mWindow;
  if (room > 0 && count >= 0 && count <= INT_MAX && bytesPerElement <= 0xFFFFFFFFu &&
      std::uint64_t(count) * bytesPerElement <= std::uint64_t(room))
    return true;
  // Every count of the format is a 32-bit int.
  if (count < 0 || count > INT_MAX ||
      (bytesPerElement != 0 && (std::uint64_t(count) > remainingBytes() / bytesPerElement ||
                                !ensureReadable(std::uint64_t(count) * bytesPerElement)))) {
    qzLogObject(WARNING, "qzstream", qzLog::editPtr())
        << "Damaged object stream: count " << count << " of " << what << " at offset "
        << currentOffset() << " does not fit the " << remainingBytes() << " bytes left";
    mDamageLogged = true;
    setStreamError();
    return false;
  }
  return true;
}

void qzBaseStream::Read(bool& value) {
  unsigned char byte = 0;
  Read(byte);
  value = byte != 0;
}

void qzBaseStream::Read(int count, bool* values) {
  for (int i = 0; i < count; ++i) Read(values[i]);
}

void qzBaseStream::Read(std::string& value) {
  value.clear();
  std::int32_t length = 0;
  Read(length);
  if (length <= 0 || !checkRemaining(length, 1, "string bytes")) return;
  value.resize(std::size_t(length));
  if (!readValues(1, std::uint64_t(length), value.data(), "string")) value.clear();
}

void qzBaseStream::Read(int count, std::string* values) {
  for (int i = 0; i < count; ++i) Read(values[i]);
}

void qzBaseStream::Read(qzGenericTransformation<float>& value) {
  // Two reads, not six: every spatial record holds two transformations. The
  // matrix (row by row) and the vectors are stored as their floats, as their
  // own reads take them.
  float floats[15];
  std::uint8_t flags[3];
  Read(15, floats);
  Read(3, flags);
  GetMatrix(value) = Wm4::Matrix3<float>(floats, true);
  GetTranslate(value) = Wm4::Vector3<float>(floats + 9);
  GetScale(value) = Wm4::Vector3<float>(floats + 12);
  GetIdentityStatus(value) = flags[0] != 0;
  GetRSMatrixStatus(value) = flags[1] != 0;
  GetUniformScaleStatus(value) = flags[2] != 0;
}

void qzBaseStream::Read(int count, qzGenericTransformation<float>* values) {
  for (int i = 0; i < count; ++i) Read(values[i]);
}

void qzBaseStream::Read(qzRttiInterface*& key) {
  std::uint64_t value = 0;
  Read(value);
  key = reinterpret_cast<qzRttiInterface*>(std::uintptr_t(value));
}

void qzBaseStream::Read(__m128& value) {
  float lanes[4];
  Read(4, lanes);
  value = _mm_loadu_ps(lanes);
}

void qzBaseStream::Write(bool value) { Write(static_cast<unsigned char>(value ? 1 : 0)); }

void qzBaseStream::Write(int count, const bool* values) {
  for (int i = 0; i < count; ++i) Write(values[i]);
}

void qzBaseStream::Write(const std::string& value) {
  Write(std::int32_t(value.size()));
  if (!value.empty()) writeElements(1, value.size(), value.data(), "string");
}

void qzBaseStream::Write(int count, const std::string* values) {
  for (int i = 0; i < count; ++i) Write(values[i]);
}

void qzBaseStream::Write(const char* text) {
  const std::size_t length = text ? std::strlen(text) : 0;
  Write(std::int32_t(length));
  if (length > 0) writeElements(1, length, text, "string");
}

void qzBaseStream::Write(const qzGenericTransformation<float>& value) {
  Write(value.mMatrix);
  Write(value.mTranslate);
  Write(value.mScale);
  Write(value.mIsIdentity);
  Write(value.mIsRSMatrix);
  Write(value.mIsUniformScale);
}

void qzBaseStream::Write(int count, const qzGenericTransformation<float>* values) {
  for (int i = 0; i < count; ++i) Write(values[i]);
}

void qzBaseStream::Write(const qzRttiInterface* object) {
  Write(std::uint64_t(reinterpret_cast<std::uintptr_t>(object)));
}

void qzBaseStream::Write(const __m128& value) {
  float lanes[4];
  _mm_storeu_ps(lanes, value);
  Write(4, lanes);
}

bool qzBaseStream::InsertTopLevel(qzRttiInterface* object) {
  if (object == nullptr || !mTopLevelSet.insert(object).second) return false;
  mTopLevel.push_back(object);
  object->IncrementReferences();
  return true;
}

bool qzBaseStream::IsTopLevel(const qzRttiInterface* object) const { return mTopLevelSet.count(object) != 0; }

bool qzBaseStream::RemoveTopLevel(qzRttiInterface* object) {
  if (object == nullptr || mTopLevelSet.erase(object) == 0) return false;
  mTopLevel.erase(std::find(mTopLevel.begin(), mTopLevel.end(), object));
  object->DecrementReferences();
  return true;
}

void qzBaseStream::RemoveAllToLevel() {
  std::vector<qzRttiInterface*> objects;
  objects.swap(mTopLevel);
  mTopLevelSet.clear();
  for (qzRttiInterface* object : objects) object->DecrementReferences();
}

qzRttiInterface* qzBaseStream::GetObjectAt(int index) const {
  return index >= 0 && std::size_t(index) < mTopLevel.size() ? mTopLevel[std::size_t(index)] : nullptr;
}

const qzRttiInterface* qzBaseStream::GetOrderedObject(int index) const {
  return index >= 0 && std::size_t(index) < mOrdered.size() ? mOrdered[std::size_t(index)] : nullptr;
}

bool qzBaseStream::registerObject(const qzRttiInterface* object) {
  return mRegistered.insert(object).second;
}

void qzBaseStream::InsertInOrdered(const qzRttiInterface* object) { mOrdered.push_back(object); }

void qzBaseStream::registerLink(qzRttiInterface* key, qzLink* link) {
  mLinks.push_back(link);
  // Key 0 always means "no object", whatever a damaged record claims.
  if (key != nullptr) mObjectMap.entry(key).object = link->getObject();
}

void qzBaseStream::addObjectReference(qzLink* link, qzRttiInterface* key) {
  link->addInterface(key);
  if (key != nullptr) ++mObjectMap.entry(key).count;
}

qzRttiInterface* qzBaseStream::getFromMapAndRemove(qzRttiInterface* key) {
  qzStreamKeyMap::tEntry* found = mObjectMap.find(key);
  if (found == nullptr) return nullptr;
  qzRttiInterface* object = found->object;
  if (--found->count <= 0) mObjectMap.forget(key);
  return object;
}

bool qzBaseStream::registerInformations(const qzRttiInterface* object,
                                        qzRttiCustomInformation* information) {
  return mInformations.emplace(object, information).second;
}

qzRttiCustomInformation* qzBaseStream::getInformations(const qzRttiInterface* object) const {
  const auto found = mInformations.find(object);
  return found == mInformations.end() ? nullptr : found->second;
}

void qzBaseStream::clearCustomInformations() {
  for (const auto& entry : mInformations) delete entry.second;
  mInformations.clear();
}

bool qzBaseStream::registerStreamLoader(const qzRtti* type, qzDataStreamLoader* loader) {
  return mLoaders.emplace(type, loader).second;
}

bool qzBaseStream::unregisterStreamLoader(const qzRtti* type) { return mLoaders.erase(type) == 1; }

qzDataStreamLoader* qzBaseStream::getStreamLoader(const qzRtti* type) const {
  const auto found = mLoaders.find(type);
  return found == mLoaders.end() ? nullptr : found->second;
}

bool qzBaseStream::onObjectLoad() {
  bool result = true;
  for (const auto& entry : mLoaders) result = entry.second->objectLoaded() && result;
  return result;
}

bool qzBaseStream::waitForStreamLoaderEnd() {
  bool result = true;
  for (const auto& entry : mLoaders) result = entry.second->waitForEnd(mNotifier) && result;
  return result;
}

void qzBaseStream::cancelStreamLoaders() {
  for (const auto& entry : mLoaders) entry.second->cancel();
}

void qzBaseStream::deleteLinks() {
  for (std::uint64_t i = 0; i < mLinks.size(); ++i)
    if (!mLinkStore.holds(mLinks[i])) delete mLinks[i];
  mLinks.reset();
  mLinkStore.clear();
}

void qzBaseStream::clearObjectMap() {
  deleteLinks();
  mObjectMap.clear();
  mOrdered.clear();
  mRegistered.clear();
  clearCustomInformations();
}

void qzBaseStream::removeUnreferencedObjects() {
  mObjectMap.forgetUnreferenced();
}

qzLink* qzBaseStream::getLinkFromOffset(std::uint64_t index) const {
  return index < mLinks.size() ? mLinks[index] : nullptr;
}

void qzBaseStream::registerTopLevel() {
  for (qzRttiInterface* object : mTopLevel) object->Register(*this);
}

std::int64_t qzBaseStream::registerAndMeasure() {
  registerTopLevel();
  std::int64_t size = std::int64_t(kTopLevelMarkerBytes) * std::int64_t(mTopLevel.size());
  for (const qzRttiInterface* object : mOrdered) {
    const int used = object->GetDiskUsed(*this);
    if (used < 0) return -1;
    size += used;
  }
  return size;
}

bool qzBaseStream::writeOrderedObjects(bool withProgress) {
  qzProgressNotifierGroupCloser closer;
  withProgress = withProgress && mNotifier != nullptr;
  if (withProgress) mNotifier->beginStepGroup(1, double(mOrdered.size()), &closer);
  for (const qzRttiInterface* object : mOrdered) {
    if (IsTopLevel(object)) Write(kTopLevelMarker);
    object->Save(*this);
    if (isStreamError()) return false;
    if (withProgress) {
      mNotifier->incrementCurrentStepProgress(1.0);
      if (mNotifier->shouldCancel()) return false;
    }
  }
  return true;
}

bool qzBaseStream::Save(char*& buffer, std::uint64_t& size) {
  buffer = nullptr;
  size = 0;
  mStreamError = false;
  clearObjectMap();
  const std::int64_t total = registerAndMeasure();
  if (total < 0) {
    clearObjectMap();
    return false;
  }
  mBuffer = new (std::nothrow) char[std::size_t(total)];
  if (mBuffer == nullptr) {
    std::cerr << "Critical : qzBaseStream::Save, cannot allocate " << total << " bytes for file save"
              << std::endl;
    clearObjectMap();
    return false;
  }
  mBufferSize = std::uint64_t(total);
  mBufferNext = 0;
  const bool written = writeOrderedObjects(false) && mBufferNext == mBufferSize;
  if (written) {
    buffer = mBuffer;
    size = mBufferSize;
  } else {
    delete[] mBuffer;
  }
  mBuffer = nullptr;
  mBufferSize = 0;
  mBufferNext = 0;
  return written;
}

int qzBaseStream::initializeClientBufferSave() {
  mStreamError = false;
  clearObjectMap();
  const std::int64_t total = registerAndMeasure();
  return total < 0 || total > INT_MAX ? -1 : int(total);
}

bool qzBaseStream::finalizeClientBufferSave(char* buffer, int size) {
  if (buffer == nullptr || size < 0) return false;
  mBuffer = buffer;
  mBufferSize = std::uint64_t(size);
  mBufferNext = 0;
  const bool wrote = writeOrderedObjects(false);
  const std::uint64_t written = mBufferNext;
  mBuffer = nullptr;
  mBufferSize = 0;
  mBufferNext = 0;
  if (wrote && written == std::uint64_t(size)) return true;
  std::cerr << "The buffer is not exactly filled : " << written << "/" << size
            << " bytes written regarding bytes to be written" << std::endl
            << " This is an indication that some class is either incorrectly reporting the number "
               "of disk bytes used (via the GetDiskUsed function) or incorrectly writing the member "
               "data to disk."
            << std::endl;
  return false;
}

bool qzBaseStream::Load(const char* buffer, std::uint64_t size) {
  // Its reads would not come from the buffer, and its window is its own.
  if (readsDevice()) {
    qzLogObject(WARNING, "qzstream", qzLog::editPtr())
        << "A buffer of " << size << " bytes cannot be loaded by a stream that reads a device";
    return false;
  }
  // Whatever ends the load, a throwing factory too, the stream keeps no
  // pointer into the caller's buffer.
  struct tBufferReset {
    qzBaseStream& stream;
    ~tBufferReset() {
      stream.mWindow = stream.mWindowEnd = nullptr;
      stream.mReadBuffer = nullptr;
      stream.mBufferSize = 0;
      stream.mBufferNext = 0;
    }
  } reset{*this};
  mReadBuffer = buffer;
  mBufferSize = buffer ? size : 0;
  mBufferNext = 0;
  mWindow = mWindowEnd = nullptr;
  // The buffer is the read window: the reads take their values from it
  // inline, and only one that passes its end comes to readElements, to fail.
  // Where the window does not serve reads (a big-endian processor), it stays
  // closed, so that it never claims bytes that readElements consumed.
  if (std::endian::native == std::endian::little && buffer != nullptr) {
    mWindow = buffer;
    mWindowEnd = buffer + size;
  }
  return loadRecords(false);
}

bool qzBaseStream::loadRecords(bool deviceForm) {
  clearObjectMap();
  RemoveAllToLevel();
  mStreamError = false;
  mDamageLogged = false;
  const bool fromV6 = mVersion >= qzStreamVersion(6, 0);

  qzProgressNotifierGroupCloser closer;
  if (mNotifier && deviceForm)
    mNotifier->beginStepGroup(1, double(currentOffset() + remainingBytes()), &closer);

  // Every object a factory returned, so that the ones nothing holds are
  // deleted whatever happens, even when a record broke off before its link.
  std::vector<qzRttiInterface*> loaded;
  // One name for every record: most type names are too long for the
  // string's own storage, and each record would allocate one.
  std::string typeName;
  tLoadFactories factories;
  while (!isStreamError() && hasMoreRecords()) {
    Read(typeName);
    // Sizes first: the marker's length is not a type name's.
    const bool topLevel = std::string_view(typeName) == kTopLevelMarker;
    if (topLevel) Read(typeName);
    if (isStreamError()) break;

    const qzRttiInterface::FactoryFunction factory = factories.find(typeName);
    const std::uint64_t recordStart = currentOffset();
    qzRttiInterface* object = factory ? factory(*this) : nullptr;
    if (object) {
      loaded.push_back(object);
      if (topLevel) InsertTopLevel(object);
      if (isStreamError()) break;
      if (mNotifier && deviceForm) {
        mNotifier->setCurrentStepProgress(double(currentOffset()));
        if (mNotifier->shouldCancel()) {
          setStreamError();
          break;
        }
      }
      if (!onObjectLoad() && deviceForm) {
        setStreamError();
        break;
      }
      continue;
    }
    // No factory, or an abstract class's factory that read nothing: the
    // record cannot be built.
    if (factory && currentOffset() != recordStart) {
      setStreamError();
      break;
    }
    if (!fromV6) {
      if (deviceForm)
        std::cerr << "qzBaseStream error : cannot find the factory function(" << typeName << ")."
                  << std::endl;
      else
        std::cerr << "qzBaseStream error : cannot find the factory function. " << std::endl;
      std::cerr << "Make sure you have called RegisterFactory() to the each class in the init "
                   "library function."
                << std::endl;
      setStreamError();
      break;
    }
    std::cout << "Skipping object type " << typeName << std::endl;
    std::uint32_t recordSize = 0;
    Read(recordSize);
    // The size counts the name's string and itself (4 + length + 4) and the
    // key; what follows them is the rest of the record.
    const std::uint64_t consumed = std::uint64_t(typeName.size()) + 8;
    if (isStreamError() || recordSize < consumed) {
      reportDamage("record size of a skipped object", recordSize);
      break;
    }
    Skip(recordSize - consumed);
  }

  removeUnreferencedObjects();
  const bool failed = isStreamError();
  // The stream holds every loaded object until the end: a Link or PostLink
  // that lets go of another loaded object must not free one that is still
  // to be linked. Releasing these references at the end deletes what nothing
  // else holds.
  for (qzRttiInterface* object : loaded) object->IncrementReferences();
  if (!failed) {
    for (std::uint64_t i = 0; i < mLinks.size(); ++i) mLinks[i]->getObject()->Link(*this, mLinks[i]);
    impl::qzSpatialWalk::finishLinkedHierarchies(loaded, mFileName);
  }

  if (!failed)
    for (std::uint64_t i = 0; i < mLinks.size(); ++i)
      if (!mLinks[i]->getObject()->PostLink())
        std::cerr << "qzBaseStream error : cannot post link object" << std::endl;

  clearObjectMap();
  if (failed) cancelStreamLoaders();
  if (!waitForStreamLoaderEnd()) setStreamError();
  for (qzRttiInterface* object : loaded) object->DecrementReferences();
  return !isStreamError();
}

int qzBaseStream::getVersionSize(const char* text, int length) const {
  if (text == nullptr || length <= 0) return 0;
  const int limit = std::min(length, qzStreamVersion::LENGTH_V4);
  const void* zero = std::memchr(text, '\0', std::size_t(limit));
  return zero ? int(static_cast<const char*>(zero) - text) + 1 : limit;
}

} // namespace qz

#pragma once

// Test-side classes and the test-side device stream used by the object-model
// tests and the stream fuzzer. The device stream stands in for the file
// stream of the I/O layer, which is built later; it reads and writes a real
// qzSystem byte device.

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzCoreSettings.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzStream.h>
#include <qzSceneGraph/qzTSharedArray.h>

#include <qzSystem/qzIoDevice.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <unordered_set>
#include <type_traits>
#include <string>
#include <vector>

namespace qztest {

using qz::qzBaseStream;
using qz::qzLink;
using qz::qzRtti;
using qz::qzRttiInterface;

/// A named controller; Update answers what it was told to and counts calls.
class TestController : public qz::qzController {
public:
  inline static const qzRtti TYPE{"test.Controller", &qz::qzController::TYPE};

  const qzRtti& GetType() const override { return TYPE; }
  bool Update(double) override {
    ++updates;
    return changes;
  }
  int GetControllerQuantity() const override { return 0; }
  qz::qzController* GetController(int) const override { return nullptr; }
  void SetControllerQuantity(int) override {}
  bool SetController(int, qz::qzController*) override { return false; }
  bool AttachController(qz::qzController*) override { return false; }
  bool DetachController(qz::qzController*) override { return false; }
  void DetachAllControllers() override {}
  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }
  // Its records hold the object part only, without the controller fields.
  void Load(qzBaseStream& stream, qzLink* link) override { qz::qzObject::Load(stream, link); }
  void Link(qzBaseStream& stream, qzLink* link) override { qz::qzObject::Link(stream, link); }
  bool Register(qzBaseStream& stream) const override { return qz::qzObject::Register(stream); }
  void Save(qzBaseStream& stream) const override { qz::qzObject::Save(stream); }
  int GetDiskUsed(const qzBaseStream& stream) const override { return qz::qzObject::GetDiskUsed(stream); }

  static qzRttiInterface* Factory(qzBaseStream& stream) {
    auto* object = new TestController();
    object->Load(stream, new qzLink(object));
    return object;
  }

  bool changes = false;
  int updates = 0;

private:
  std::string mName;
};

/// A named object with controllers and a list of references to other
/// objects: the shape of every scene class that points at others. Record
/// after qzObject's part: the reference count (int32), one key each, and
/// from version 6.0 an int32 tag.
class TestHolder : public qz::qzObject {
public:
  inline static const qzRtti TYPE{"test.Holder", &qz::qzObject::TYPE};
  /// Every live holder, so that tests and the fuzzer can see leaks and break
  /// reference cycles (which a reference-counted graph cannot free itself).
  inline static std::unordered_set<TestHolder*> sLive;

  /// The name a new holder starts with.
  inline static std::string sDefaultName;

  TestHolder() : mName(sDefaultName) { sLive.insert(this); }
  ~TestHolder() override { sLive.erase(this); }

  const qzRtti& GetType() const override { return TYPE; }

  void Load(qzBaseStream& stream, qzLink* link) override {
    qz::qzObject::Load(stream, link);
    std::int32_t count = 0;
    stream.Read(count);
    if (!stream.checkRemaining(count, 8, "references")) return;
    refs.resize(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
      qzRttiInterface* key = nullptr;
      stream.Read(key);
      stream.addObjectReference(link, key);
    }
    if (stream.GetVersion() >= qz::qzStreamVersion(6, 0)) stream.Read(tag);
  }
  void Link(qzBaseStream& stream, qzLink* link) override {
    qz::qzObject::Link(stream, link);
    for (auto& ref : refs) {
      qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
      ref = object && object->IsDerived(qz::qzObject::TYPE) ? static_cast<qz::qzObject*>(object) : nullptr;
    }
  }
  bool Register(qzBaseStream& stream) const override {
    if (!qz::qzObject::Register(stream)) return false;
    for (const auto& ref : refs)
      if (ref) ref->Register(stream);
    return true;
  }
  void Save(qzBaseStream& stream) const override {
    qz::qzObject::Save(stream);
    stream.Write(std::int32_t(refs.size()));
    for (const auto& ref : refs) stream.Write(static_cast<const qzRttiInterface*>(ref.get()));
    if (stream.GetVersion() >= qz::qzStreamVersion(6, 0)) stream.Write(tag);
  }
  int GetDiskUsed(const qzBaseStream& stream) const override {
    return qz::qzObject::GetDiskUsed(stream) + 4 + 8 * int(refs.size()) +
           (stream.GetVersion() >= qz::qzStreamVersion(6, 0) ? 4 : 0) + diskUsedError;
  }

  bool PostLink() override { return qz::qzObject::PostLink() && !failPostLink; }

  int GetControllerQuantity() const override { return int(controllers.size()); }
  qz::qzController* GetController(int i) const override {
    return i >= 0 && i < int(controllers.size()) ? controllers[std::size_t(i)].get() : nullptr;
  }
  void SetControllerQuantity(int quantity) override { controllers.resize(std::size_t(quantity)); }
  bool SetController(int i, qz::qzController* controller) override {
    if (i < 0 || i >= int(controllers.size())) return false;
    controllers[std::size_t(i)] = controller;
    return true;
  }
  bool AttachController(qz::qzController* controller) override {
    controllers.emplace_back(controller);
    return true;
  }
  bool DetachController(qz::qzController*) override { return false; }
  void DetachAllControllers() override { controllers.clear(); }
  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }

  static qzRttiInterface* Factory(qzBaseStream& stream) {
    auto* object = new TestHolder();
    object->Load(stream, new qzLink(object));
    return object;
  }

  std::vector<qz::qzPointer<qz::qzObject>> refs;
  std::vector<qz::qzPointer<qz::qzController>> controllers;
  std::int32_t tag = 0;
  /// Added to GetDiskUsed, to make the announced size wrong.
  int diskUsedError = 0;
  bool failPostLink = false;

private:
  std::string mName;
};

template <class... Arrays> struct ArrayList {
  static void registerAll() { (Arrays::RegisterFactory(), ...); }
  static void unregisterAll() { (Arrays::UnRegisterFactory(), ...); }
};
using AllArrays = ArrayList<
    qz::qzIntArray, qz::qzFloatArray, qz::qzDoubleArray, qz::qzVector2fArray, qz::qzVector2dArray,
    qz::qzVector3fArray, qz::qzVector3dArray, qz::qzVector4fArray, qz::qzVector4dArray,
    qz::qzQuaternionfArray, qz::qzQuaterniondArray, qz::qzPlane3fArray, qz::qzPlane3dArray,
    qz::qzMatrix2fArray, qz::qzMatrix2dArray, qz::qzMatrix3fArray, qz::qzMatrix3dArray,
    qz::qzMatrix4fArray, qz::qzMatrix4dArray, qz::qzColorRGBArray, qz::qzColorRGBAArray>;

/// The object stream over a byte device, as the device streams do it: Load
/// checks the header and reads the records to the end of the device; Save
/// writes at the device's position.
class DeviceStream : public qz::qzStream {
public:
  using qz::qzStream::Load;
  using qz::qzStream::Save;

  bool Load(qz::qzIoDevice& device, const std::string& fileName) override {
    mDevice = &device;
    setFilenameToLoad(fileName);
    mOffset = device.tellg();
    device.seekg(0, qz::qzIoDevice::FROM_END);
    mSize = device.tellg();
    device.seekg(std::int64_t(mOffset), qz::qzIoDevice::FROM_BEGIN);
    mBufferNext = mOffset;
    const bool loaded = readHeader() && load();
    mDevice = nullptr;
    return loaded;
  }

  bool Save(qz::qzIoDevice& device, const std::string&, bool continueWriting) override {
    mDevice = &device;
    clearObjectMap();
    mBufferNext = continueWriting ? device.tellp() : 0;
    const bool saved = !device.hasError() && save(continueWriting);
    if (device.hasError()) setStreamError();
    mDevice = nullptr;
    return saved && !isStreamError();
  }

  void readNullTerminatedString(int& length, char* text, int capacity) override {
    length = 0;
    while (length < capacity && mDevice->readBytes(text + length, 1) == 1) {
      ++mOffset;
      if (text[length++] == '\0') break;
    }
  }
  void writeNullTerminatedString(int length, const char* text) override {
    mDevice->writeBytes(text, std::uint64_t(length));
  }
  bool readData(int elementSize, int count, void* destination) override {
    const std::uint64_t bytes = std::uint64_t(elementSize) * std::uint64_t(count);
    const std::uint64_t got = mDevice->readBytes(static_cast<char*>(destination), bytes);
    mOffset += got;
    return got == bytes;
  }
  bool writeData(int elementSize, int count, const void* source) override {
    const std::uint64_t bytes = std::uint64_t(elementSize) * std::uint64_t(count);
    return mDevice->writeBytes(static_cast<const char*>(source), bytes) == bytes;
  }
  void flushWriteBuffer() override {}
  bool hasRemainingData() override { return mOffset < mSize; }
  std::uint64_t getCurrentStreamOffset() const override { return mOffset; }
  std::uint64_t getStreamSize() const override { return mSize; }

private:
  qz::qzIoDevice* mDevice = nullptr;
  std::uint64_t mOffset = 0;
  std::uint64_t mSize = 0;
};

/// One value of each encoding family, after qzObject's part.
class TestValues : public qz::qzObjectWithoutControllers<qz::qzObject> {
public:
  inline static const qzRtti TYPE{"test.Values", &qz::qzObject::TYPE};
  const qzRtti& GetType() const override { return TYPE; }

  template <class Self, class Transfer> static void transfer(Self& self, Transfer&& op) {
    op(self.transformation);
    op(self.plane);
    op(self.vector);
    op(self.quaternion);
    op(self.color);
    op(self.matrix);
    op(self.flags);
    op(self.text);
    op(self.small);
    op(self.byte);
    op(self.wide);
    op(self.lanes);
  }
  void Load(qzBaseStream& stream, qzLink* link) override {
    qz::qzObject::Load(stream, link);
    transfer(*this, [&stream](auto& value) { readValue(stream, value); });
  }
  void Save(qzBaseStream& stream) const override {
    qz::qzObject::Save(stream);
    transfer(*this, [&stream](const auto& value) { writeValue(stream, value); });
  }
  int GetDiskUsed(const qzBaseStream& stream) const override {
    return qz::qzObject::GetDiskUsed(stream) + kOwnBytes + int(text.size());
  }
  static qzRttiInterface* Factory(qzBaseStream& stream) {
    auto* object = new TestValues();
    object->Load(stream, new qzLink(object));
    return object;
  }

  /// 63 + 32 + 12 + 16 + 16 + 32 + 3 + 4 + 2 + 1 + 8 + 16, without the text
  /// bytes.
  static constexpr int kOwnBytes = 205;

  qz::qzGenericTransformation<float> transformation;
  Wm4::Plane3<double> plane;
  Wm4::Vector3<float> vector;
  Wm4::Quaternion<float> quaternion;
  Wm4::ColorRGBA color;
  Wm4::Matrix2<double> matrix;
  bool flags[3] = {false, false, false};
  std::string text;
  std::int16_t small = 0;
  std::uint8_t byte = 0;
  std::uint64_t wide = 0;
  __m128 lanes = _mm_setzero_ps();

private:
  template <class T> static void readValue(qzBaseStream& stream, T& value) {
    if constexpr (std::is_array_v<T>) stream.Read(int(std::extent_v<T>), value);
    else stream.Read(value);
  }
  template <class T> static void writeValue(qzBaseStream& stream, const T& value) {
    if constexpr (std::is_array_v<T>) stream.Write(int(std::extent_v<T>), value);
    else stream.Write(value);
  }
};

/// Creates the registry with the library's classes of this layer and the
/// test classes; the destructor takes it down again when this made it and
/// nobody took it over. A registry that a library start made, or that the
/// scene library's start took over, stays for that library's stop, which
/// still removes its own factories from it.
struct ScopedRegistry {
  ScopedRegistry() : mOwnsMap(qzRttiInterface::CreateFactoryMap()) {
    qz::qzObject::RegisterFactory();
    qz::qzController::RegisterFactory();
    qz::qzCoreSettings::RegisterFactory();
    AllArrays::registerAll();
    qzRttiInterface::RegisterFactoryFunction(TestHolder::TYPE.GetName(), &TestHolder::Factory);
    qzRttiInterface::RegisterFactoryFunction(TestController::TYPE.GetName(), &TestController::Factory);
    qzRttiInterface::RegisterFactoryFunction(TestValues::TYPE.GetName(), &TestValues::Factory);
  }
  ~ScopedRegistry() {
    if (mOwnsMap) qzRttiInterface::DestroyFactoryMap();
  }
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;

protected:
  bool mOwnsMap;
};

/// Little-endian bytes built by hand, the independent writer of the golden
/// records.
struct Bytes {
  std::string data;
  template <class T> Bytes& raw(T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    data.append(bytes, sizeof(T));
    return *this;
  }
  Bytes& u8(std::uint8_t v) { return raw(v); }
  Bytes& i32(std::int32_t v) { return raw(v); }
  Bytes& u32(std::uint32_t v) { return raw(v); }
  Bytes& f32(float v) { return raw(v); }
  Bytes& f64(double v) { return raw(v); }
  Bytes& str(const std::string& text) {
    i32(std::int32_t(text.size()));
    data += text;
    return *this;
  }
  /// Starts a record: the type name, and from 6.0 a size that endRecord
  /// fills in with the record's length.
  Bytes& beginRecord(const char* typeName, bool fromV6) {
    mRecordStart = data.size();
    str(typeName);
    mSizeAt = fromV6 ? data.size() : std::string::npos;
    if (fromV6) u32(0);
    return *this;
  }
  Bytes& endRecord() {
    if (mSizeAt != std::string::npos) {
      const auto size = std::uint32_t(data.size() - mRecordStart);
      std::memcpy(&data[mSizeAt], &size, 4);
    }
    return *this;
  }
  Bytes& marker() { return str("Top Level"); }
  Bytes& key(const void* object) { return raw(std::uint64_t(reinterpret_cast<std::uintptr_t>(object))); }
  /// A record's start up to qzObject's controller count.
  Bytes& objectPart(const qzRttiInterface& object, bool fromV6, const std::string& name,
                    std::uint32_t controllers = 0) {
    beginRecord(object.GetType().GetName(), fromV6);
    key(&object);
    str(name);
    return u32(controllers);
  }

private:
  std::size_t mRecordStart = 0;
  std::size_t mSizeAt = std::string::npos;
};

/// Writes the stream's top-level graph into a string (empty when the save
/// fails).
inline std::string saveToString(qzBaseStream& stream) {
  char* buffer = nullptr;
  std::uint64_t size = 0;
  if (!stream.Save(buffer, size)) return {};
  std::string bytes(buffer, size);
  delete[] buffer;
  return bytes;
}

/// Saves one object at a version; the bytes after the record frame start
/// at `ownStart` of the result when the object part is empty-named.
inline std::string saveAlone(qz::qzRttiInterface* object, qz::qzStreamVersion version) {
  qz::qzBaseStream stream;
  stream.SetVersion(version);
  stream.InsertTopLevel(object);
  return saveToString(stream);
}

/// The object loaded back from saveAlone's bytes, or null.
inline qz::qzPointer<qz::qzRttiInterface> loadAlone(const std::string& bytes, qz::qzStreamVersion version, bool* error = nullptr) {
  qz::qzBaseStream stream;
  stream.SetVersion(version);
  const bool loaded = stream.Load(bytes.data(), bytes.size());
  if (error) *error = !loaded;
  return loaded ? stream.GetObjectAt(0) : nullptr;
}

/// Breaks the reference cycles among live holders and reports how many
/// holders nothing held (a count of 0 or less): those a load left behind.
inline int releaseHolders() {
  int unheld = 0;
  std::vector<qz::qzPointer<TestHolder>> keep;
  for (TestHolder* holder : TestHolder::sLive) {
    if (holder->GetReferences() <= 0) ++unheld;
    keep.emplace_back(holder);
  }
  for (auto& holder : keep) {
    holder->refs.clear();
    holder->controllers.clear();
  }
  return unheld;
}

} // namespace qztest

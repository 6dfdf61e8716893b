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
  inline static std::set<TestHolder*> sLive;

  TestHolder() { sLive.insert(this); }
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

/// Creates the registry with the library's classes of this layer and the
/// test classes; the destructor takes it down again.
struct ScopedRegistry {
  ScopedRegistry() {
    qzRttiInterface::CreateFactoryMap();
    qz::qzObject::RegisterFactory();
    qz::qzController::RegisterFactory();
    qz::qzCoreSettings::RegisterFactory();
    AllArrays::registerAll();
    qzRttiInterface::RegisterFactoryFunction(TestHolder::TYPE.GetName(), &TestHolder::Factory);
    qzRttiInterface::RegisterFactoryFunction(TestController::TYPE.GetName(), &TestController::Factory);
  }
  ~ScopedRegistry() { qzRttiInterface::DestroyFactoryMap(); }
};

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
  Bytes& key(const void* object) { return raw(std::uint64_t(reinterpret_cast<std::uintptr_t>(object))); }
  /// The root's and qzObject's parts of a record.
  Bytes& objectPart(const qzRttiInterface& object, const qzBaseStream& stream, const std::string& name,
                    std::uint32_t controllers = 0) {
    str(object.GetType().GetName());
    if (stream.GetVersion() >= qz::qzStreamVersion(6, 0)) u32(std::uint32_t(object.GetDiskUsed(stream)));
    key(&object);
    str(name);
    return u32(controllers);
  }
};

} // namespace qztest

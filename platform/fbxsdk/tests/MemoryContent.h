/*
 * Written bytes are appended to a string, and reads advance a cursor of their own from its start,
 * so what one stream collected can seed another and be replayed. The peripheral uses a short-lived
 * stream for both directions. Unloading has the object write itself and keeps the bytes under its
 * address; loading hands them back to the object at that address.
 */
#pragma once

// A stream and a peripheral that keep content in memory: the simplest real
// forms of the two interfaces, for tests of content that leaves and comes
// back.

#include <fbxsdk/fbxsdk.h>

#include <cstring>
#include <map>
#include <string>

namespace fbxtest {

class MemoryStream : public FbxStream {
public:
  explicit MemoryStream(std::string bytes = std::string()) : mBytes(std::move(bytes)) {}

  const std::string& bytes() const { return mBytes; }

  EState GetState() override { return eOpen; }
  bool Open(void*) override { return true; }
  bool Close() override { return true; }
  bool Flush() override { return true; }
  int Write(const void* data, int size) override {
    if (size <= 0) return 0;
    mBytes.append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    return size;
  }
  int Read(void* data, int size) override {
    if (size <= 0) return 0;
    // mRead never passes the end, so the subtraction cannot wrap. With 10 bytes held and 8 read, a
    // request for 4 copies 2 and returns 2; the next returns 0.
    const std::size_t count = std::min(static_cast<std::size_t>(size), mBytes.size() - mRead);
    std::memcpy(data, mBytes.data() + mRead, count);
    mRead += count;
    return static_cast<int>(count);
  }
  int GetReaderID() const override { return -1; }
  int GetWriterID() const override { return -1; }
  void Seek(FbxInt64, ESeekPos) override {}
  FbxInt64 GetPosition() const override { return static_cast<FbxInt64>(mRead); }
  void SetPosition(FbxInt64) override {}
  int GetError() const override { return 0; }
  void ClearError() override {}

private:
  std::string mBytes;
  std::size_t mRead = 0;
};

class MemoryPeripheral : public FbxPeripheral {
public:
  void Reset() override { mContent.clear(); }
  bool UnloadContentOf(FbxObject* object) override {
    MemoryStream stream;
    if (!object->ContentWriteTo(stream)) return false;
    // Stored only after the write succeeded; a repeated unload replaces the earlier bytes.
    mContent[object] = stream.bytes();
    return true;
  }
  bool LoadContentOf(FbxObject* object) override {
    const auto found = mContent.find(object);
    if (found == mContent.end()) return false;
    MemoryStream stream(found->second);
    return object->ContentReadFrom(stream);
  }
  bool CanUnloadContentOf(FbxObject* object) override { return object->GetClassId().Is(FbxMesh::ClassId); }
  bool CanLoadContentOf(FbxObject* object) override { return mContent.count(object) > 0; }
  void ObjectAdded(FbxObject*) override { ++mAdded; }
  void ObjectRemoved(FbxObject*) override { ++mRemoved; }

  // An entry stays after loading, so it can be loaded again, until Reset clears the map.
  std::map<const FbxObject*, std::string> mContent;
  int mAdded = 0;
  int mRemoved = 0;
};

} // namespace fbxtest

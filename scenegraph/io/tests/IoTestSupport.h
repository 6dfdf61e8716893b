#pragma once

// Test-side pieces of the I/O tests: a small scene (a node over two leaves
// that carry vertex and index buffers), the XOR byte filter that stands in
// for the compression and cipher filters of other libraries (which the scene
// graph cannot link), a fake mesh driver that answers what it is told, and a
// scope that owns the I/O manager.

#include "SceneTestSupport.h"

#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzFileStreamMeshDriver.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzIoDeviceDelegable.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace qztest {

using tObjects = qz::qzCoreMeshDriver::tObjects;

/// root -> two leaves, each with a vertex buffer of `vertices` positions and
/// an index buffer; large enough to cross many small read buffers.
inline qz::qzPointer<qz::qzNode> smallScene(int vertices = 40, float seed = 1.0f) {
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  root->SetName("root");
  for (int l = 0; l < 2; ++l) {
    qz::qzPointer<TestLeaf> leaf = new TestLeaf();
    leaf->SetName("leaf" + std::to_string(l));
    qz::qzAttributes attributes;
    attributes.SetPositionChannels(3);
    leaf->mVertices = new qz::qzVertexBuffer(attributes, vertices);
    for (int i = 0; i < vertices; ++i) {
      float* p = leaf->mVertices->PositionTuple(i);
      p[0] = seed * float(i);
      p[1] = float(l);
      p[2] = 0.5f * float(i);
    }
    leaf->mIndices = new qz::qzIndexBuffer(6, qz::qzIndexBuffer::IBT_32);
    for (int i = 0; i < 6; ++i) (*leaf->mIndices)[i] = i % vertices;
    root->attachChild(leaf);
  }
  return root;
}

/// A filter that XORs every byte with its key: decoding and encoding are
/// the same operation, and the encoded bytes differ from the plain ones.
class XorFilter : public qz::qzIoDeviceDelegable {
public:
  XorFilter(DelegableType type, DelegableFlag flags, char key) : qz::qzIoDeviceDelegable(flags, type), mKey(key) {}

  bool beginDelegation(qz::qzIoDevice* next) override {
    if (mNext || refuseBegin) return false;
    mNext = next;
    ++begins;
    return true;
  }
  bool endDelegation() override {
    const bool attached = mNext != nullptr;
    mNext = nullptr;
    return attached && !refuseEnd;
  }
  void clearDelegation() override { mNext = nullptr; }

  std::uint64_t readBytes(char* destination, std::uint64_t count) override {
    const std::uint64_t got = mNext->readBytes(destination, count);
    for (std::uint64_t i = 0; i < got; ++i) destination[i] ^= mKey;
    return got;
  }
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override {
    std::string coded(source, count);
    for (char& c : coded) c ^= mKey;
    return mNext->writeBytes(coded.data(), count);
  }
  bool hasError() const override { return mNext && mNext->hasError(); }
  bool atEnd() const override { return !mNext || mNext->atEnd(); }
  bool seekg(std::int64_t, SeekStart) override { return false; }
  bool seekp(std::int64_t, SeekStart) override { return false; }
  std::uint64_t tellg() override { return 0; }
  std::uint64_t tellp() override { return 0; }

  bool refuseBegin = false;
  bool refuseEnd = false;
  int begins = 0;

private:
  char mKey;
  qz::qzIoDevice* mNext = nullptr;
};

/// A mesh driver of given extensions that answers `answer` for them (0
/// otherwise) and loads `objects` new holders (failing when told to),
/// remembering the path it was given.
class FakeMeshDriver : public qz::qzCoreMeshDriver {
public:
  FakeMeshDriver(std::initializer_list<const char*> extensions, HandleRequestResult answer = PREFERRED_HANDLER)
      : mAnswer(answer) {
    for (const char* extension : extensions) {
      mLoadExtensions.insert(extension);
      mSaveExtensions.insert(extension);
    }
  }
  HandleRequestResult canLoad(const qz::qzDeviceExtensionRequest& request,
                              const qz::qzVariant::qzVariantMapImpl&) const override {
    return mLoadExtensions.count(request.second) ? mAnswer : CANNOT_HANDLE;
  }
  HandleRequestResult canSave(const std::string& extension, const qz::qzVariant::qzVariantMapImpl&) const override {
    return mSaveExtensions.count(extension) ? mAnswer : CANNOT_HANDLE;
  }
  bool loadMeshes(tObjects&, qz::qzIoDevice&, qz::qzProgressNotifierInterface*,
                  const qz::qzVariant::qzVariantMapImpl&, qz::qzCatalog<qz::qzImage>&) const override {
    return false;
  }
  bool loadMeshes(tObjects& out, const std::string& path, qz::qzProgressNotifierInterface*,
                  const qz::qzVariant::qzVariantMapImpl&, qz::qzCatalog<qz::qzImage>&) const override {
    lastPath = path;
    addErrorMessage(7, 3, "seen " + path);
    for (int i = 0; i < objects; ++i) out.emplace_back(new TestHolder());
    return !fail;
  }
  bool saveMeshes(const tObjects& saved, qz::qzIoDevice&, qz::qzProgressNotifierInterface*,
                  const qz::qzVariant::qzVariantMapImpl&, bool) const override {
    lastSaved = saved.size();
    return true;
  }
  bool saveMeshes(const tObjects& saved, const std::string& path, qz::qzProgressNotifierInterface*,
                  const qz::qzVariant::qzVariantMapImpl&, bool) const override {
    lastPath = path;
    lastSaved = saved.size();
    return true;
  }
  void report(std::int64_t code, std::int64_t line, const std::string& text) { addErrorMessage(code, line, text); }

  int objects = 1;
  bool fail = false;
  mutable std::string lastPath;
  mutable std::size_t lastSaved = 0;

private:
  HandleRequestResult mAnswer;
};

/// The I/O manager with its built-in drivers for the test's lifetime.
struct ScopedIo {
  ScopedIo() { qz::impl::initializeSceneGraphIo(); }
  ~ScopedIo() { qz::impl::terminateSceneGraphIo(); }
  qz::qzMeshManager& meshes() { return qz::qzIoManager::edit().editMeshManager(); }
};

/// A private folder under the temporary folder, removed with its files.
struct TempFolder {
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzio-XXXXXX";
    path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

/// A full disk for the regular files this process writes while it lives:
/// past `bytes`, writes fail with EFBIG (the signal that would end the
/// process is ignored meanwhile). It stands in for /dev/full, which not
/// every machine has, and also fails a file that the save opens itself.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    mSignal = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &mSaved);
    rlimit small = mSaved;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &mSaved);
    std::signal(SIGXFSZ, mSignal);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit mSaved{};
  void (*mSignal)(int) = nullptr;
};

/// `mesh` saved to `path` and loaded again with its buffers left in the file
/// and put under the background loader's control, as a streamed mesh is.
/// Null when the round trip fails. Creates the load policies; the caller
/// clears them.
inline qz::qzPointer<qz::qzTriMesh> loadUnderLoaderControl(ScopedIo& io, qz::qzTriMesh* mesh, const std::string& path) {
  qz::qzDynamicLoadingResource::CreateLoadPolicies();
  qz::qzVertexBuffer::RegisterRequests();
  qz::qzIndexBuffer::RegisterRequests();
  if (!io.meshes().saveMesh(mesh, path, nullptr, {}, false)) return {};
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzVertexBuffer::TYPE, false);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzIndexBuffer::TYPE, false);
  qz::qzMeshManager::tObjects out;
  if (!io.meshes().loadMeshes(out, path, nullptr, {}, nullptr) || out.size() != 1) return {};
  qz::qzPointer<qz::qzTriMesh> loaded(dynamic_cast<qz::qzTriMesh*>(out[0].get()));
  if (!loaded.get() || !loaded->getVertexBuffer().get() || !loaded->getIndexBuffer().get() ||
      loaded->getVertexBuffer()->isCPUResident())
    return {};
  loaded->getVertexBuffer()->setResourceState(qz::qzDynamicLoadingResource::DRS_CONTROLLED);
  loaded->getIndexBuffer()->setResourceState(qz::qzDynamicLoadingResource::DRS_CONTROLLED);
  return loaded;
}

inline std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

/// The objects saved by the object-stream driver into memory; empty when
/// the save fails.
inline std::string saveQeb(const tObjects& objects, const qz::qzVariant::qzVariantMapImpl& options = {}) {
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  qz::qzFileStreamMeshDriver driver;
  if (!driver.saveMeshes(objects, device, nullptr, options, false)) bytes.clear();
  return bytes;
}

/// A count of this process's I/O so far from /proc/self/io: "rchar:" for
/// the bytes read through read and pread (reading the count adds about a
/// hundred), "wchar:" for those written through write and pwrite.
inline std::uint64_t processIo(const std::string& key) {
  std::ifstream io("/proc/self/io");
  std::string name;
  std::uint64_t value = 0;
  while (io >> name >> value)
    if (name == key) return value;
  return 0;
}

} // namespace qztest

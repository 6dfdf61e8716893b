#pragma once

// Content whose bytes the store's tests control.

#include "qzFbxPeripheralAccess.h"

#include <qzFBX/qzFbxPeripheral.h>

#include <fbxsdk/fbxsdk.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace storetest {

/// A mesh whose content is `size` bytes of a pattern drawn from `seed`,
/// read back in pieces of varying length and checked byte for byte.
class PatternMesh : public FbxMesh {
public:
  static FbxObject* create(FbxManager& manager, const char* name, const FbxObject* from) {
    void* memory = FbxMalloc(sizeof(PatternMesh));
    auto* mesh = new (memory) PatternMesh(manager, name);
    mesh->Construct(from);
    return mesh;
  }

  void setContent(std::size_t size, std::uint32_t seed) {
    mSize = size;
    mSeed = seed;
  }
  static char byteAt(std::uint32_t seed, std::size_t index) {
    std::uint32_t x = seed * 2654435761u + static_cast<std::uint32_t>(index) * 40503u;
    x ^= x >> 13;
    return static_cast<char>(x * 2246822519u >> 24);
  }

  bool ContentWriteTo(FbxStream& stream) const override {
    std::vector<char> bytes(mSize);
    for (std::size_t i = 0; i < mSize; ++i) bytes[i] = byteAt(mSeed, i);
    std::size_t done = 0;
    // Pieces of different sizes, as real content writes them.
    for (std::size_t piece = 1; done < mSize; piece = piece * 7 % 65537 + 1) {
      const int now = static_cast<int>(std::min(piece, mSize - done));
      if (stream.Write(bytes.data() + done, now) != now) return false;
      done += static_cast<std::size_t>(now);
    }
    return true;
  }
  bool ContentReadFrom(FbxStream& stream) override {
    std::vector<char> bytes(mSize);
    std::size_t done = 0;
    for (std::size_t piece = 3; done < mSize; piece = piece * 5 % 70001 + 1) {
      const int now = static_cast<int>(std::min(piece, mSize - done));
      if (stream.Read(bytes.data() + done, now) != now) return false;
      done += static_cast<std::size_t>(now);
    }
    for (std::size_t i = 0; i < mSize; ++i)
      if (bytes[i] != byteAt(mSeed, i)) return false;
    char extra;
    // Nothing past the object's own content.
    return stream.Read(&extra, 1) == 0;
  }

private:
  using FbxMesh::FbxMesh;

  std::size_t mSize = 0;
  std::uint32_t mSeed = 0;
};

/// A manager with the pattern mesh class and a scene to hold them.
class PatternScene {
public:
  PatternScene() : mManager(FbxManager::Create()) {
    mClass = mManager->Internal_RegisterFbxClass("PatternMesh", FbxMesh::ClassId, &PatternMesh::create);
    mScene = FbxScene::Create(mManager, "scene");
  }
  ~PatternScene() { mManager->Destroy(); }
  PatternScene(const PatternScene&) = delete;
  PatternScene& operator=(const PatternScene&) = delete;

  FbxScene* scene() const { return mScene; }
  PatternMesh* mesh(std::size_t size, std::uint32_t seed) {
    auto* mesh = static_cast<PatternMesh*>(mManager->CreateNewObjectFromClassId(mClass, "pattern", mScene));
    mesh->setContent(size, seed);
    return mesh;
  }

private:
  FbxManager* mManager;
  FbxClassId mClass;
  FbxScene* mScene;
};

/// A folder made with mkdtemp, removed with everything in it.
class TempFolder {
public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzFBXTestXXXXXX";
    if (::mkdtemp(pattern.data())) mPath = pattern;
    EXPECT_FALSE(mPath.empty());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return mPath; }

private:
  std::string mPath;
};

} // namespace storetest

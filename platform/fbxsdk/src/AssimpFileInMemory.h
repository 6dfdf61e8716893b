#pragma once

#include <assimp/DefaultIOSystem.h>

#include <string>
#include <string_view>

namespace fbxsdk_impl {

/// The file system assimp reads through when the file's bytes are already
/// in memory: opening `path` for reading gives a stream over `bytes`, so
/// assimp does not open the file (to ask whether it exists, its size, its
/// content) on its own; every other path, and `path` opened for writing,
/// goes to the disk as with assimp's default. The bytes must outlive the
/// read; one read (one thread) at a time, as its importer.
class AssimpFileInMemory : public Assimp::DefaultIOSystem {
public:
  AssimpFileInMemory(std::string path, std::string_view bytes);

  bool Exists(const char* file) const override;
  Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;

private:
  bool isTheFile(const char* file) const;

  std::string mPath;
  std::string_view mBytes;
};

} // namespace fbxsdk_impl

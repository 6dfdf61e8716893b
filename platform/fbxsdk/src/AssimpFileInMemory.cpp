/*
 * Answers assimp's questions about one path from memory and leaves the rest to its default file
 * system. Paths are compared as plain strings, so another spelling of the same file goes to disk.
 */
#include "AssimpFileInMemory.h"

#include <assimp/MemoryIOWrapper.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace fbxsdk_impl {

AssimpFileInMemory::AssimpFileInMemory(std::string path, std::string_view bytes)
    : mPath(std::move(path)), mBytes(bytes) {}

bool AssimpFileInMemory::isTheFile(const char* file) const { return file && mPath == file; }

bool AssimpFileInMemory::Exists(const char* file) const {
  return isTheFile(file) || Assimp::DefaultIOSystem::Exists(file);
}

Assimp::IOStream* AssimpFileInMemory::Open(const char* file, const char* mode) {
  // Only reads are served from memory; the default's Close deletes either
  // kind of stream.
  const bool reading = mode && !std::strpbrk(mode, "wa+");
  if (!isTheFile(file) || !reading) return Assimp::DefaultIOSystem::Open(file, mode);
  // The stream borrows the bytes without owning them, so closing it frees only the stream.
  return new Assimp::MemoryIOStream(reinterpret_cast<const std::uint8_t*>(mBytes.data()), mBytes.size());
}

} // namespace fbxsdk_impl

/*
 * Confines tinygltf's file access during a load to the document's folder. callbacks() hands out
 * static functions plus this object as their user pointer; the existence test and the read both
 * pass through IsInsideFolder before touching the disk, and the write callback refuses outright.
 */
#include "GltfFileAccess.h"

#include <filesystem>
#include <utility>

namespace qz {

GltfFileAccess::GltfFileAccess(std::string folder) : mFolder(std::move(folder)) {}

tinygltf::FsCallbacks GltfFileAccess::callbacks() {
  return tinygltf::FsCallbacks{&fileExists, &expandFilePath, &readWholeFile, &writeWholeFile, this};
}

bool GltfFileAccess::IsInsideFolder(const std::string& folder, const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path base = fs::path(folder.empty() ? std::string(".") : folder).lexically_normal();
  const fs::path file = fs::path(path).lexically_normal();
  // Two paths are comparable only when both are absolute or both relative, so a mixed pair is
  // refused.
  if (path.empty() || base.is_absolute() != file.is_absolute()) return false;
  // Both sides are normalized first: folder "a/b" with "a/b/../c.bin" becomes "a/c.bin", whose
  // relative form "../c.bin" begins with ".." and is refused.
  const fs::path inside = file.lexically_relative(base);
  if (inside.empty() || inside == ".") return false;
  return *inside.begin() != "..";
}

bool GltfFileAccess::fileExists(const std::string& path, void* self) {
  const auto* access = static_cast<const GltfFileAccess*>(self);
  return IsInsideFolder(access->mFolder, path) && tinygltf::FileExists(path, nullptr);
}

// URIs name files; nothing in them is expanded.
std::string GltfFileAccess::expandFilePath(const std::string& path, void*) { return path; }

bool GltfFileAccess::readWholeFile(std::vector<unsigned char>* out, std::string* error, const std::string& path,
                                   void* self) {
  const auto* access = static_cast<const GltfFileAccess*>(self);
  if (!IsInsideFolder(access->mFolder, path)) {
    if (error) *error += "refused: the file is outside the folder of the document";
    return false;
  }
  return tinygltf::ReadWholeFile(out, error, path, nullptr);
}

bool GltfFileAccess::writeWholeFile(std::string* error, const std::string&, const std::vector<unsigned char>&,
                                    void*) {
  if (error) *error += "refused: the glTF driver writes no side files";
  return false;
}

} // namespace qz

#pragma once

#include "qzTinyGltf.h"

#include <string>

namespace qz {

/// The file callbacks handed to tinygltf for one load: external resources are
/// read only from inside the document's folder (the current folder when the
/// document has none). A URI that is absolute or climbs out with ".." is
/// refused, and so is tinygltf's second try of every URI relative to the
/// current folder; the check is on the spelling of the path, after tinygltf
/// decoded the URI. Nothing is ever written.
///
/// The object must outlive the loader it is given to; one load at a time.
class GltfFileAccess {
public:
  explicit GltfFileAccess(std::string folder);

  tinygltf::FsCallbacks callbacks();

  /// Whether path names a file strictly inside folder (both as tinygltf
  /// spells them; an empty folder is the current one).
  static bool IsInsideFolder(const std::string& folder, const std::string& path);

private:
  static bool fileExists(const std::string& path, void* self);
  static std::string expandFilePath(const std::string& path, void* self);
  static bool readWholeFile(std::vector<unsigned char>* out, std::string* error, const std::string& path,
                            void* self);
  static bool writeWholeFile(std::string* error, const std::string& path, const std::vector<unsigned char>& bytes,
                             void* self);

  std::string mFolder;
};

} // namespace qz

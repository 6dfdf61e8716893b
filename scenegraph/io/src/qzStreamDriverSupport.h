#pragma once

// What the object-stream and container drivers share: opening the file of
// a path form, and handing a loaded stream's results to the caller.

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzObject.h>

#include <algorithm>
#include <fstream>
#include <ios>
#include <iostream>
#include <string>

namespace qz::impl {

/// True, after a line on standard output naming the driver, for objects
/// whose stream could not be loaded back: none at all, or a null one, which
/// the stream would leave out (a lone null would give a bare header).
inline bool refuseUnsavable(const qzCoreMeshDriver::tObjects& objects, const char* driver) {
  const char* why = nullptr;
  if (objects.empty())
    why = "Saving empty vector is not supported";
  else if (std::any_of(objects.begin(), objects.end(), [](const qzPointer<qzObject>& object) { return !object; }))
    why = "Saving a null object is not supported";
  if (!why) return false;
  std::cout << driver << "::saveMeshes : " << why << '\n';
  return true;
}

inline bool openInputFile(std::ifstream& file, const std::string& path) {
  file.open(path, std::ios::in | std::ios::binary);
  return file.is_open();
}

/// Truncated, or with append positioned at the end of what it holds (a
/// missing file is created).
inline bool openOutputFile(std::fstream& file, const std::string& path, bool append) {
  if (append) {
    file.open(path, std::ios::in | std::ios::out | std::ios::binary);
    if (file.is_open()) {
      file.seekp(0, std::ios::end);
      return bool(file);
    }
  }
  file.clear();
  file.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  return file.is_open();
}

/// Ends the save of a path form: what the file stream still buffers is
/// written and the file closed. True only when the system took every byte,
/// so a full disk fails the save instead of leaving a torn file behind a
/// success.
inline bool finishOutputFile(std::fstream& file) {
  file.flush();
  file.close();
  return !file.fail();
}

/// Merges the stream's images into the caller's catalogue by name and
/// appends every top-level scene object; true when there was one.
inline bool takeLoadedObjects(qzBaseStream& stream, qzCoreMeshDriver::tObjects& out,
                              qzCatalog<qzImage>& images) {
  stream.GetImgCatalog().mergeMissingInto(images);
  bool any = false;
  for (int i = 0; i < stream.GetObjectCount(); ++i) {
    qzRttiInterface* object = stream.GetObjectAt(i);
    if (object && object->IsDerived(qzObject::TYPE)) {
      out.emplace_back(static_cast<qzObject*>(object));
      any = true;
    }
  }
  return any;
}

} // namespace qz::impl

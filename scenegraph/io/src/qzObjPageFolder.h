#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>

namespace qz {

/// The private folder (mode 0700) one OBJ load writes its page files into,
/// made inside a parent folder on the first page written and removed, once
/// its files are gone, with this object. A load that writes no page makes
/// no folder. One thread at a time.
class qzObjPageFolder {
public:
  /// parent: the folder to make the private folder in; "/tmp" when empty.
  explicit qzObjPageFolder(std::string parent) : mParent(parent.empty() ? std::string("/tmp") : std::move(parent)) {}
  ~qzObjPageFolder() {
    if (!mPath.empty()) ::rmdir(mPath.c_str());
  }
  qzObjPageFolder(const qzObjPageFolder&) = delete;
  qzObjPageFolder& operator=(const qzObjPageFolder&) = delete;

  /// Makes the folder unless it is there; false when it cannot be made
  /// (then tried again on the next call). The parent is shared with every
  /// user: a folder of its own, made by mkdtemp, keeps planted links and
  /// other loads away from the page files.
  bool ensure() {
    if (!mPath.empty()) return true;
    std::string pattern = mParent + "/qzobj-XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    mPath = std::move(pattern);
    return true;
  }
  /// The folder's path; empty until ensure() made it.
  const std::string& path() const { return mPath; }

private:
  std::string mParent;
  std::string mPath;
};

} // namespace qz

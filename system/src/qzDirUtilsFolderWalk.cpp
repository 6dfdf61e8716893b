// The folder walk behind qzDirUtils::FileSystemVisitor and the glob.

#include "GlobFileAndFolderFunctor.h"
#include "qzNativePath.h"

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzStringUtils.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

namespace qz {

struct qzDirUtils::FileSystemVisitor::WalkState {
  bool recursive = false;
  bool filtered = false;
  std::vector<std::string> suffixes;
  /// Device and inode of every folder entered so far in this walk. A folder
  /// reached again (through a link, a bind mount or a loop) is not entered:
  /// links that fan out to one folder would otherwise list it once per path,
  /// doubling the work with every level of such a chain.
  std::set<std::pair<dev_t, ino_t>> enteredFolders;
};

qzDirUtils::FileSystemVisitor::~FileSystemVisitor() = default;

bool qzDirUtils::FileSystemVisitor::visit(const std::string& root, bool recursive,
                                          const std::vector<std::string>* extensions) {
  WalkState state;
  state.recursive = recursive;
  state.filtered = extensions && !extensions->empty();
  if (state.filtered) {
    for (const std::string& extension : *extensions) {
      if (extension.empty()) continue;
      state.suffixes.push_back(extension.front() == '.' ? extension : "." + extension);
    }
  }
  return walkFolder(root, state);
}

bool qzDirUtils::FileSystemVisitor::walkFolder(const std::string& folder, WalkState& state) {
  DIR* listing = ::opendir(native::fromUtf8(folder).c_str());
  if (!listing) return true;
  struct stat self {};
  if (::fstat(::dirfd(listing), &self) != 0) {
    ::closedir(listing);
    return true;
  }
  if (!state.enteredFolders.emplace(self.st_dev, self.st_ino).second) {
    ::closedir(listing);
    return true;
  }

  bool result = onEnterFolder(folder);
  while (result) {
    const dirent* entry = ::readdir(listing);
    if (!entry) break;
    const std::string entryName = entry->d_name;
    if (entryName.empty() || entryName == "." || entryName == "..") continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat target {};
      isFolder = ::fstatat(::dirfd(listing), entryName.c_str(), &target, 0) == 0 &&
                 S_ISDIR(target.st_mode);
    }
    const std::string name = native::toUtf8(entryName);
    if (isFolder) {
      result = onFolder(folder, name);
      if (result && state.recursive) result = walkFolder(JoinPath(folder, name), state);
    } else if (!state.filtered || std::any_of(state.suffixes.begin(), state.suffixes.end(),
                                              [&name](const std::string& suffix) {
                                                return qzStringUtils::endsWith(name, suffix);
                                              })) {
      result = onFile(folder, name);
    }
  }
  if (result) result = onLeaveFolder(folder);
  ::closedir(listing);
  return result;
}

void qzDirUtils::GlobFileAndFolderUtf8(const std::string& folder, std::vector<std::string>* folders,
                                       std::vector<std::string>* files,
                                       const std::vector<std::string>* extensions, int flags) {
  if (!(flags & 1)) {
    if (folders) folders->clear();
    if (files) files->clear();
  }
  GlobFileAndFolderFunctor glob(folders, files, !(flags & 4));
  glob.visit(folder, (flags & 2) != 0, extensions);
}

} // namespace qz

#include "qzAsciiCase.h"
#include "qzFdIo.h"
#include "qzFileRewrite.h"
#include "qzForwardSlashes.h"
#include "qzNativePath.h"

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzFileReplace.h>
#include <qzSystem/qzStringUtils.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qz {

namespace {

using Str = qzStringUtils;

std::string toNative(const std::string& utf8) { return native::fromUtf8(utf8); }
std::string fromNative(const std::string& path) { return native::toUtf8(path); }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string errnoText() { return Str::fromInt(errno, 1); }

void setErrorOnce(std::string* error, const std::string& text) {
  if (error && error->empty()) *error = text;
}

/// Closes a descriptor when it goes out of scope.
class Fd {
public:
  explicit Fd(int fd) : mFd(fd) {}
  ~Fd() {
    if (mFd >= 0) ::close(mFd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return mFd; }
  bool valid() const { return mFd >= 0; }
  /// Closes now and reports whether the last writes reached the file.
  bool close() {
    const int fd = mFd;
    mFd = -1;
    return ::close(fd) == 0;
  }

private:
  int mFd;
};

// Copies at most `count` bytes, fewer when `in` ends first, from the
// position of `in` to the position of `out`: in the kernel where the file
// systems allow it, else through a buffer. `copied` tells how many.
bool copyBytes(int in, int out, std::uint64_t count, std::uint64_t& copied) {
  copied = 0;
  bool kernelCopy = true;
  while (copied < count) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count - copied, 1 << 30));
    if (kernelCopy) {
      const ssize_t done = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
      if (done > 0) {
        copied += static_cast<std::uint64_t>(done);
        continue;
      }
      if (done == 0) return true;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
          errno != EPERM)
        return false;
      kernelCopy = false;
    }
    char buffer[65536];
    const ssize_t got = ::read(in, buffer, std::min(want, sizeof buffer));
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!impl::WriteAll(out, buffer, static_cast<std::size_t>(got))) return false;
    copied += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Copies everything from the position of `in` on.
bool copyContents(int in, int out) {
  std::uint64_t copied = 0;
  return copyBytes(in, out, UINT64_MAX, copied);
}

// Copies bytes [from, to) of the regular file `in` to the same offsets of `out`.
bool copyRange(int in, int out, off_t from, off_t to) {
  std::uint64_t copied = 0;
  if (::lseek(in, from, SEEK_SET) != from || ::lseek(out, from, SEEK_SET) != from ||
      !copyBytes(in, out, static_cast<std::uint64_t>(to - from), copied))
    return false;
  if (copied != static_cast<std::uint64_t>(to - from)) {
    errno = EIO; // the source got shorter under the copy
    return false;
  }
  return true;
}

// Gives the target the permission bits (keepSpecialBits: set-id and sticky
// bits too, as a move keeps them) and the times of the source.
void copyAttributes(int out, const struct stat& source, bool keepSpecialBits) {
  (void)::fchmod(out, source.st_mode & (keepSpecialBits ? 07777 : 0777));
  const timespec times[2] = {source.st_atim, source.st_mtim};
  (void)::futimens(out, times);
}

// Copies the open regular file `in` under a fresh name in the folder of
// `to` and renames the copy over `to`, so that `to` is always either what it
// was or the whole copy. With `owner`, the copy gets its user and group
// where the rights allow (the copy is otherwise the caller's). With `sync`
// the copy's bytes are on disk before it takes the name (a move syncs the
// folder and removes the source next). On failure the fresh file is gone
// and errno tells why.
bool copyBesideAndReplace(int in, const struct stat& sourceInfo, const std::string& to,
                          bool keepSpecialBits, bool sync, const struct stat* owner = nullptr) {
  return qzFileReplace::ReplaceBesideUtf8(to, [&](int out) {
    if (!copyContents(in, out)) return false;
    // Before the permission bits: a change of owner may clear set-id bits.
    if (owner) (void)::fchown(out, owner->st_uid, owner->st_gid);
    copyAttributes(out, sourceInfo, keepSpecialBits);
    return !sync || ::fsync(out) == 0;
  });
}

// Rewrites the existing file `to` with the contents of the open regular file
// `in`: for a writable file in a folder that takes no new file (a shared file
// an administrator opened to its users), where a copy cannot be put beside
// it. Not all or nothing, but a disk without room for the copy fails it
// before the old contents are touched.
bool copyIntoPlace(int in, const struct stat& sourceInfo, const std::string& to) {
  Fd out(::open(to.c_str(), O_WRONLY | O_CLOEXEC));
  struct stat opened {};
  // Checked again once open: rewriting the source itself would destroy it.
  if (!out.valid() || ::fstat(out.get(), &opened) != 0 ||
      (opened.st_dev == sourceInfo.st_dev && opened.st_ino == sourceInfo.st_ino))
    return false;
  const bool copied = impl::RewriteInPlace(
      out.get(), sourceInfo.st_size,
      [in](int fd, off_t from, off_t upTo) { return copyRange(in, fd, from, upTo); });
  if (copied) copyAttributes(out.get(), sourceInfo, false);
  return out.close() && copied;
}

// Copies into an existing target that is no regular file (a device, a pipe),
// which a file renamed over it would replace: the bytes are written into it.
bool copyIntoDevice(int in, const std::string& to) {
  // Without a reader a pipe refuses at once instead of blocking the copy.
  Fd out(::open(to.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!out.valid()) return false;
  const bool copied = copyContents(in, out.get());
  return out.close() && copied;
}

// One level of ClearFolderUtf8. The folder is opened relative to its parent
// without following a link, so a link that replaced a folder after it was
// listed is never entered.
bool clearLevel(int parentFd, const std::string& name, const std::string& shownPath, bool isRoot,
                bool removeSelf, std::string* error, const bool* cancel) {
  const auto cancelled = [cancel] { return cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED); };
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW);
  const int fd = ::openat(parentFd, name.c_str(), flags);
  DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!listing) {
    setErrorOnce(error,
                 "FindFirstFileW error " + errnoText() + " for " + fromNative(shownPath) + "/*");
    if (fd >= 0) ::close(fd);
    return false;
  }
  bool failed = false;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    const std::string childPath = shownPath + "/" + child;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      isFolder =
          ::fstatat(fd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    }
    if (isFolder) {
      if (!clearLevel(fd, child, childPath, false, true, error, cancel)) failed = true;
    } else if (::unlinkat(fd, child.c_str(), 0) != 0) {
      setErrorOnce(error, "DeleteFileW error " + errnoText() + " for " + fromNative(childPath));
      failed = true;
    }
    if (failed || cancelled()) break;
  }
  ::closedir(listing);
  if (cancelled()) {
    if (error) *error = "Canceled";
    return false;
  }
  // The root may have been named through a link to its folder: the link is
  // what goes, the folder it leads to stays, emptied.
  struct stat self {};
  const bool rootIsLink = isRoot &&
                          ::fstatat(parentFd, name.c_str(), &self, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(self.st_mode);
  if (!failed && removeSelf &&
      ::unlinkat(parentFd, name.c_str(), rootIsLink ? 0 : AT_REMOVEDIR) != 0) {
    setErrorOnce(error, "RemoveDirectoryW error " + errnoText() + " for " + fromNative(shownPath));
    failed = true;
  }
  return !failed;
}

// One step of MkpathUtf8: the prefix exists as a folder or was made one.
bool ensureFolder(const std::string& prefix) {
  if (prefix.empty()) return false;
  struct stat info {};
  if (::stat(prefix.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  if (::mkdir(prefix.c_str(), 0777) == 0) return true;
  // Another process may have made it in between; it must be a folder.
  return errno == EEXIST && ::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return found->pw_dir;
  return std::string();
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An XDG base folder: the variable when it holds an absolute path (the
// XDG base-directory rules ignore relative ones), else the default under home.
std::string xdgBaseFolder(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return withoutTrailingSlash(fromNative(value));
  const std::string home = homeFolder();
  if (home.empty()) return ".";
  return fromNative(withoutTrailingSlash(home) + "/" + underHome);
}

// A folder of user-dirs.dirs (lines such as XDG_DOCUMENTS_DIR="$HOME/Docs"),
// else home + "/" + fallback.
std::string xdgUserFolder(const char* key, const char* fallback) {
  const std::string home = withoutTrailingSlash(homeFolder());
  const std::string config = xdgBaseFolder("XDG_CONFIG_HOME", ".config");
  std::ifstream in(toNative(config + "/user-dirs.dirs"));
  std::string line;
  const std::string wanted = std::string(key) + "=\"";
  while (std::getline(in, line)) {
    Str::trim(line);
    if (!Str::StartsWith(line, wanted) || line.size() < wanted.size() + 1 || line.back() != '"')
      continue;
    std::string value = line.substr(wanted.size(), line.size() - wanted.size() - 1);
    if (Str::StartsWith(value, "$HOME")) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    }
    if (!value.empty() && value[0] == '/') return withoutTrailingSlash(fromNative(value));
  }
  if (home.empty()) return ".";
  return fromNative(home + "/" + fallback);
}

// The first n characters (code points) of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t n) {
  std::size_t end = 0;
  std::size_t count = 0;
  while (end < text.size()) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && count++ == n) break;
    ++end;
  }
  return text.substr(0, end);
}

// The name under which folder holds name: name itself when it exists, else
// the first (byte-wise) entry that differs from it only in ASCII case, else
// name unchanged.
std::string storedSpelling(const std::string& folder, const std::string& name) {
  struct stat info {};
  const std::string base = folder.empty() ? std::string(".") : folder;
  if (::lstat((base + "/" + name).c_str(), &info) == 0) return name;
  DIR* listing = ::opendir(base.c_str());
  if (!listing) return name;
  std::string best;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string candidate = entry->d_name;
    if (impl::EqualIgnoringAsciiCase(candidate, name) && (best.empty() || candidate < best))
      best = candidate;
  }
  ::closedir(listing);
  return best.empty() ? name : best;
}

} // namespace

// ---------------------------------------------------------------------------
// Path texts

std::string qzDirUtils::JoinPath(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  const bool firstEnds = isSeparator(first.back());
  const bool secondStarts = isSeparator(second.front());
  if (firstEnds && secondStarts) return first + second.substr(1);
  if (!firstEnds && !secondStarts) return first + "/" + second;
  return first + second;
}

std::string qzDirUtils::ExtractFolder(const std::string& path) {
  const std::string normal = impl::ForwardSlashes(path);
  const std::size_t slash = normal.rfind('/');
  return slash == std::string::npos ? std::string() : normal.substr(0, slash);
}

std::string qzDirUtils::ExtractFileBaseName(const std::string& path) {
  const std::string normal = impl::ForwardSlashes(path);
  const std::size_t slash = normal.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = normal.rfind('.');
  if (dot == std::string::npos || dot < start) return normal.substr(start);
  return normal.substr(start, dot - start);
}

std::string qzDirUtils::ExtractFileExtension(const std::string& path) {
  std::string normal = impl::ForwardSlashes(path);
  Str::toLower(normal);
  const std::size_t slash = normal.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash;
  const std::size_t dot = normal.rfind('.');
  if (dot == std::string::npos || start >= dot) return std::string();
  return normal.substr(dot + 1);
}

void qzDirUtils::SplitFolderFilename(const std::string& path, std::string& folder,
                                     std::string& file) {
  const std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) {
    folder.clear();
    file = path;
    return;
  }
  // Copies first: path may be one of the outputs.
  std::string before = path.substr(0, cut);
  std::string after = path.substr(cut + 1);
  folder = std::move(before);
  file = std::move(after);
}

std::string qzDirUtils::GetParentPathUtf8(const std::string& path) {
  const std::vector<std::string> fields = Str::Split(impl::ForwardSlashes(path), '/', false);
  if (fields.size() < 2) return std::string();
  std::string parent = fields.front();
  for (std::size_t i = 1; i + 1 < fields.size(); ++i) parent += "/" + fields[i];
  return parent;
}

void qzDirUtils::GenerateValidFileName(std::string& name, char replacement) {
  static const char kForbidden[] = "\"*/:<>?\\|";
  for (char& c : name)
    if (c != '\0' && std::strchr(kForbidden, c)) c = replacement;
}

bool qzDirUtils::IsPathRelativeUtf8(const std::string& path) {
  return path.empty() || path.front() != '/';
}

std::string qzDirUtils::GetAbsolutePathUtf8(const std::string& path) {
  std::string native = toNative(path);
  if (native.empty()) return std::string();
  if (native.front() != '/') {
    const std::string cwd = toNative(GetCurrentWorkingDirUtf8());
    if (cwd.empty()) return std::string();
    native = JoinPath(cwd, native);
  }
  std::string absolute = std::filesystem::path(native).lexically_normal().string();
  // A final "." or ".." names the folder itself, written without a trailing
  // separator; a trailing separator that was written stays.
  const std::string last = native.substr(native.rfind('/') + 1);
  if ((last == "." || last == "..") && absolute.size() > 1 && absolute.back() == '/')
    absolute.pop_back();
  if (absolute.size() >= PATH_MAX) return std::string();
  return fromNative(absolute);
}

std::string qzDirUtils::GetActualPathNameUtf8(const std::string& path) {
  const std::string native = toNative(path);
  std::size_t start = 0;
  while (start < native.size() && native[start] == '/') ++start;
  std::string result = native.substr(0, start);
  bool first = true;
  while (start <= native.size()) {
    std::size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    const std::string component = native.substr(start, end - start);
    const std::string folder = result;
    if (!first) result += "/";
    first = false;
    if (component.empty() || component == "." || component == "..")
      result += component;
    else
      result += storedSpelling(folder, component);
    if (end == native.size()) break;
    start = end + 1;
  }
  return fromNative(result);
}

// ---------------------------------------------------------------------------
// Queries

bool qzDirUtils::FileExistsUtf8(const std::string& path) {
  struct stat info {};
  return ::stat(toNative(path).c_str(), &info) == 0 && (info.st_mode & S_IFMT) != 0;
}

bool qzDirUtils::DirExistsUtf8(const std::string& path) {
  struct stat info {};
  return ::stat(toNative(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void qzDirUtils::GetFileInfoUtf8(const std::string& path, qzFileInfoUtf8& info) {
  info.clearInfos();
  info.mPath = path;
  struct stat status {};
  if (::stat(toNative(path).c_str(), &status) != 0) return;
  info.mAccessTime = static_cast<std::int64_t>(status.st_atime);
  info.mCreationTime = static_cast<std::int64_t>(status.st_ctime);
  info.mModificationTime = static_cast<std::int64_t>(status.st_mtime);
  info.mSize = static_cast<std::int64_t>(status.st_size);
  info.mExists = 1;
  info.mHasFileType = (status.st_mode & S_IFMT) != 0;
  info.mIsFolder = S_ISDIR(status.st_mode);
}

std::uint64_t qzDirUtils::GetAvailableDiskSizeUtf8(const std::string& path, std::string& root) {
  root.clear();
  const std::string native = toNative(path);
  if (native.empty() || native.front() != '/') return 0;
  // The path itself need not exist: its nearest existing ancestor is on the
  // same file system.
  std::filesystem::path existing = std::filesystem::path(native).lexically_normal();
  struct stat info {};
  while (::stat(existing.c_str(), &info) != 0) {
    if (existing == existing.root_path()) return 0;
    existing = existing.parent_path();
  }
  char* resolved = ::realpath(existing.c_str(), nullptr);
  if (!resolved) return 0;
  std::filesystem::path mount = resolved;
  std::free(resolved);
  struct statvfs space {};
  if (::statvfs(mount.c_str(), &space) != 0 || ::stat(mount.c_str(), &info) != 0) return 0;
  // The mount folder is the highest ancestor still on the same device.
  while (mount != mount.root_path()) {
    struct stat parentInfo {};
    const std::filesystem::path parent = mount.parent_path();
    if (::stat(parent.c_str(), &parentInfo) != 0 || parentInfo.st_dev != info.st_dev) break;
    mount = parent;
  }
  std::string text = mount.string();
  if (text.back() != '/') text += "/";
  root = fromNative(text);
  return static_cast<std::uint64_t>(space.f_bavail) * static_cast<std::uint64_t>(space.f_frsize);
}

// ---------------------------------------------------------------------------
// Changes

bool qzDirUtils::MkpathUtf8(const std::string& path) {
  const std::string native = toNative(path);
  std::size_t previous = 0;
  for (std::size_t slash = native.find('/'); slash != std::string::npos;
       slash = native.find('/', slash + 1)) {
    // An empty element (a leading or doubled separator) is no step.
    if (slash == previous) {
      previous = slash + 1;
      continue;
    }
    previous = slash + 1;
    if (!ensureFolder(native.substr(0, slash))) return false;
  }
  return ensureFolder(native);
}

bool qzDirUtils::CopyFileUtf8(const std::string& source, const std::string& target,
                              bool overwrite) {
  const std::string from = toNative(source);
  const std::string to = toNative(target);
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat sourceInfo {};
  if (!in.valid() || ::fstat(in.get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
    return false;
  if (overwrite) {
    struct stat targetInfo {};
    if (::stat(to.c_str(), &targetInfo) == 0) {
      if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino)
        return false;
      // A link keeps pointing where it did: the file it names is replaced.
      char* real = ::realpath(to.c_str(), nullptr);
      if (!real) return false;
      const std::string resolved = real;
      std::free(real);
      // The target's own mode says whether it may be overwritten, as it
      // does for a copy written into it: a read-only file is kept.
      if (::faccessat(AT_FDCWD, resolved.c_str(), W_OK, AT_EACCESS) != 0) return false;
      if (!S_ISREG(targetInfo.st_mode)) return copyIntoDevice(in.get(), resolved);
      const std::string folder = ExtractFolder(resolved);
      const bool folderTakesFiles = ::faccessat(AT_FDCWD, folder.empty() ? "/" : folder.c_str(),
                                                W_OK | X_OK, AT_EACCESS) == 0;
      if (folderTakesFiles)
        return copyBesideAndReplace(in.get(), sourceInfo, resolved, false, false, &targetInfo);
      return copyIntoPlace(in.get(), sourceInfo, resolved);
    }
  }
  // No target yet: it is created for the copy alone, and removed again when
  // the copy fails.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, sourceInfo.st_mode & 0777));
  if (!out.valid()) return false;
  bool copied = copyContents(in.get(), out.get());
  if (copied) copyAttributes(out.get(), sourceInfo, false);
  copied = out.close() && copied;
  if (!copied) ::unlink(to.c_str());
  return copied;
}

bool qzDirUtils::RenameFileUtf8(const std::string& source, const std::string& target,
                                std::string* error) {
  const std::string from = toNative(source);
  const std::string to = toNative(target);
  const auto fail = [error] {
    if (error) *error = "MoveFileExW error " + errnoText();
    return false;
  };
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return fail();

  // Across file systems: only a regular file can be copied. The copy is made
  // under a fresh name in the target's folder and then renamed over the
  // target, so the target is either the old file or the whole new one.
  struct stat sourceInfo {};
  if (::lstat(from.c_str(), &sourceInfo) != 0) return fail();
  if (!S_ISREG(sourceInfo.st_mode)) {
    errno = EXDEV;
    return fail();
  }
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid() || !copyBesideAndReplace(in.get(), sourceInfo, to, true, true)) return fail();
  // The copy's name on disk too before the source goes: the two file
  // systems write in no common order, so a crash could keep the removal
  // and lose the rename.
  const std::size_t slash = to.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd.valid() || ::fsync(folderFd.get()) != 0) return fail();
  if (::unlink(from.c_str()) != 0) return fail();
  return true;
}

bool qzDirUtils::RemoveFileUtf8(const std::string& path) {
  const std::string native = toNative(path);
  return !native.empty() && ::unlink(native.c_str()) == 0;
}

bool qzDirUtils::ClearFolderUtf8(const std::string& folder, bool removeFolder, std::string* error,
                                 const bool* cancel) {
  if (error) error->clear();
  if (!DirExistsUtf8(folder)) return true;
  const std::string native = toNative(folder);
  return clearLevel(AT_FDCWD, native, native, true, removeFolder, error, cancel);
}

bool qzDirUtils::GrantAllFilePermissionsUtf8(const std::string& path) {
  const std::string native = toNative(path);
  struct stat info {};
  if (native.empty() || ::stat(native.c_str(), &info) != 0) return false;
  mode_t mode = info.st_mode & 07777;
  mode |= S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP;
  if (S_ISDIR(info.st_mode)) mode |= S_IXUSR | S_IXGRP;
  mode &= static_cast<mode_t>(~S_IWOTH);
  return ::chmod(native.c_str(), mode) == 0;
}

bool qzDirUtils::SetCurrentWorkingDirUtf8(const std::string& path) {
  const std::string native = toNative(path);
  return !native.empty() && ::chdir(native.c_str()) == 0;
}

// ---------------------------------------------------------------------------
// Places

std::string qzDirUtils::GetCurrentWorkingDirUtf8() {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return std::string();
  std::string text = fromNative(cwd);
  std::free(cwd);
  return text;
}

bool qzDirUtils::GetFolderOfCurrentProcessUtf8(std::string& folder) {
  folder.clear();
  std::error_code failed;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", failed).string();
  if (failed || program.empty()) return false;
  const std::size_t slash = program.rfind('/');
  folder = fromNative(slash == std::string::npos ? program : program.substr(0, slash));
  return true;
}

std::string qzDirUtils::GetAppDataFolderUtf8() {
  return xdgBaseFolder("XDG_CONFIG_HOME", ".config");
}

std::string qzDirUtils::GetCommonAppDataFolderUtf8() {
  if (::access("/var/lib", W_OK) == 0) return "/var/lib";
  return xdgBaseFolder("XDG_DATA_HOME", ".local/share");
}

std::string qzDirUtils::GetDocumentsFolderUtf8() {
  return xdgUserFolder("XDG_DOCUMENTS_DIR", "Documents");
}

std::string qzDirUtils::GetPicturesFolderUtf8() {
  return xdgUserFolder("XDG_PICTURES_DIR", "Pictures");
}

std::string qzDirUtils::GetFontFolderUtf8() {
  return DirExistsUtf8("/usr/share/fonts") ? "/usr/share/fonts" : ".";
}

std::string qzDirUtils::GetTempFolderUtf8() {
  const char* folder = std::getenv("TMPDIR");
  if (folder && *folder) return fromNative(folder);
  return "/tmp/";
}

std::string qzDirUtils::GetTempFileUtf8(const std::string& folder, const std::string& prefix) {
  return GetTempFileUtf8(folder, prefix, ".tmp");
}

std::string qzDirUtils::GetTempFileUtf8(const std::string& folder, const std::string& prefix,
                                        const std::string& extension) {
  // The file is created here, with a name nobody could guess, and handed to
  // the caller: a name that is only checked to be free could be taken (or
  // planted as a link) by another account before the caller opens it.
  std::string name = toNative(JoinPath(folder, firstCharacters(prefix, 3) + "XXXXXX" + extension));
  const std::string suffix = toNative(extension);
  if (name.size() < 6 + suffix.size()) return std::string();
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return std::string();
  ::close(fd);
  return fromNative(name);
}

} // namespace qz

#pragma once

// The files a loader worker keeps open between reads: opening, checking and
// closing a scene file for every block costs as much as reading the block.

#include <qzSceneGraph/qzRC_WorkingThreadContext.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qz {

/// Up to kMaxFiles open files of one worker, by path, the least recently
/// used closed first. Each use looks the name up again: a file replaced under
/// the same path (another device and inode) is closed and the new one opened,
/// and the size answered is the file's size now (it may have grown).
///
/// Owned by a worker's context and used only on that worker's thread. The
/// worker makes its cache current for the requests it executes (a Scope);
/// readers find it with current(), null on any other thread.
class qzRC_OpenFileCache : public qzRC_WorkingThreadContext::ThreadData {
public:
  static constexpr std::size_t kMaxFiles = 16;

  /// Makes the context's cache (created on first use) current on this
  /// thread for its lifetime.
  class Scope {
  public:
    explicit Scope(qzRC_WorkingThreadContext& context);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    qzRC_OpenFileCache* mPrevious;
  };

  qzRC_OpenFileCache() = default;
  qzRC_OpenFileCache(const qzRC_OpenFileCache&) = delete;
  qzRC_OpenFileCache& operator=(const qzRC_OpenFileCache&) = delete;
  ~qzRC_OpenFileCache() override;

  static qzRC_OpenFileCache* current();

  /// A descriptor of the file the path names now, open for reading, and its
  /// size; -1 when the file cannot be opened or checked (errno set). When
  /// the process is out of descriptors, the cache closes its own and tries
  /// once more. The descriptor stays the cache's.
  int open(const std::string& path, std::uint64_t& size);

private:
  void closeAll();

  struct File {
    std::string path;
    int fd;
    std::uint64_t size;
    dev_t device;
    ino_t inode;
  };
  /// Most recently used first.
  std::vector<File> mFiles;
};

} // namespace qz

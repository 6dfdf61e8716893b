#pragma once

#include <qzSystem/qzSystemExport.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace qz {

/// Replacing a file so that no reader and no crash ever sees it torn: the
/// new contents go to a fresh file beside the target, renamed over it only
/// once they are whole. Static members only, no state.
///
/// Any thread may call either member at any time, also at the same time as
/// the other; neither takes a lock nor logs. Failures show as false with
/// errno telling why, and the failed step where the caller asks for it.
class QZSYSTEM_EXPORT qzFileReplace {
public:
  qzFileReplace() = delete;

  /// The step of ReplaceBesideUtf8 that failed.
  enum tStep : std::int32_t {
    StepNone = 0,   ///< nothing failed: the target holds the new file
    StepCreate = 1, ///< no fresh file could be made beside the target
    StepFill = 2,   ///< the fill function answered false
    StepClose = 3,  ///< closing the fresh file reported a write error
    StepRename = 4, ///< the rename over the target was refused
  };

  /// Writes the fresh file through `fd`: its contents and, where they should
  /// differ from a private file's, its attributes. True when all went.
  using tFill = std::function<bool(int fd)>;

  /// Makes a fresh file beside the path `targetUtf8` (only "/" separates),
  /// under a hidden name of six random letters made from the target's name
  /// and cut so that it fits wherever the target's own name did, calls
  /// `fill` once on the calling thread, closes the file and renames it over
  /// `targetUtf8`.
  ///
  /// The fresh file is a private one (mode 0600, owned by the caller, empty)
  /// and `fd` is open for reading and writing at offset 0, close-on-exec.
  /// The descriptor stays this function's: `fill` must not close it, nor
  /// keep it beyond its return. Nothing is synced here: a fill that wants
  /// the bytes on disk before the rename, so that a crash shows the old file
  /// or the whole new one, calls fsync itself.
  ///
  /// False when a step fails, the step in `failedStep` (may be null) and
  /// errno telling why (after StepFill, whatever `fill` left): EACCES or
  /// EPERM at StepCreate or StepRename mean that the folder takes no new
  /// file, or refuses the rename over that target. The fresh file is then
  /// gone and the target untouched. An empty path fails at StepCreate with
  /// ENOENT. An exception from `fill` passes through, the fresh file closed
  /// and removed first.
  ///
  /// The rename replaces whatever stands at `targetUtf8` but a folder (which
  /// fails at StepRename with EISDIR): a symbolic link itself, not its
  /// target, and a device or a pipe too. A caller that must write through a
  /// link or into a device, or refuse them, looks at the target first.
  static bool ReplaceBesideUtf8(const std::string& targetUtf8, const tFill& fill, tStep* failedStep = nullptr);

  /// The mode that open(..., 0666) gives a new file under the process's
  /// umask, for a fresh file that should be an ordinary one rather than
  /// private. The umask is read without changing it (umask() itself would
  /// race with other threads creating files); when it cannot be read, 022
  /// is taken, giving 0644.
  static mode_t NewFileMode();
};

} // namespace qz

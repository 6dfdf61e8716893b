#pragma once

#include <sys/types.h>

namespace qz::impl {

// Collects the exit status of children that nobody waits for any more (a
// detached start, a process object cleared or destroyed while its child
// runs), so that they do not linger as zombies until this process ends.
class qzChildReaper {
public:
  // Takes over pid, a child of this process not yet waited for.
  static void Adopt(pid_t pid);
};

} // namespace qz::impl

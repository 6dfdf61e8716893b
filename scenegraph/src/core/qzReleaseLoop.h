#pragma once

// Letting go of references from inside destructors without nesting them.
//
// An object whose destructor drops the last reference to another of its
// kind destroys that one inside its own destructor, and so on down: a
// chain of a million nodes or of textures blending textures overflows the
// stack. A destructor that lets go of references of T puts them on the list
// of the loop already running on its thread, if any, and otherwise on a
// list of its own that it then drains: each object then goes from the
// outermost loop, one by one, whatever the depth.

#include <qzSceneGraph/qzPointer.h>

#include <utility>
#include <vector>

namespace qz::impl {

template <class T> class qzReleaseLoop {
public:
  using tList = std::vector<qzPointer<T>>;

  /// Where this thread's destructor puts the references it lets go of: the
  /// running loop's list, or `own`.
  static tList& target(tList& own) { return tRunning ? *tRunning : own; }

  /// Releases `own` one reference at a time, with the references that the
  /// destructors it runs put there; nothing when another loop runs (that
  /// one took them).
  static void drain(tList& own) {
    if (tRunning) return;
    tRunning = &own;
    while (!own.empty()) {
      const qzPointer<T> last = std::move(own.back());
      own.pop_back();
    }
    tRunning = nullptr;
  }

private:
  static inline thread_local tList* tRunning = nullptr;
};

} // namespace qz::impl

#pragma once

// Passes over a subtree in bounded stack.
//
// A node runs a pass on its children from inside its own step of that pass
// (its UpdateWorldData updates them, its setDirtyDown marks them, ...), so
// the classes that override those steps keep their say over how a child is
// reached. Done by plain calls, that is one recursion per level, and a
// chain of a million nodes overflows any stack. Here the first
// kRecursionLevels levels are still plain calls; below them the child's
// pass starts a walk, and while a walk runs, every call that the spatial it
// is stepping makes on its own children is queued on the walk's stack
// instead of being run at once. The walk steps the queued children in slot
// order once their parent's step returned, and runs each pass's closing
// part (a bound, the culler's plane state, the dirty flags handed up) after
// all of a spatial's children, as the recursion would.
//
// What differs from the recursion, below the first levels only: the part
// of an override that follows its call to the node's step runs before the
// children's passes rather than after them (the overrides there work on
// the spatial's own data), and a child leaves or joins its node's slots
// during the pass too late to change who is stepped.
//
// One walk per pass per thread; the scene belongs to one thread at a time.

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSpatial.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qz {
class qzBaseStream;
class qzCuller;
class qzObject;
} // namespace qz

namespace qz::impl {

class qzSpatialWalk {
public:
  enum Pass : int {
    DIRTY_DOWN,
    UPDATE,
    UPDATE_FLAGS,
    CLEAN,
    REGISTER,
    CULL,
    FIND_BY_NAME,
    FIND_BY_ID,
    ALL_BY_NAME,
    PASS_COUNT
  };

  /// What a pass hands every child: the marking's down flag, the culler
  /// with the visible-set arguments, the stream a save registers into, what
  /// a search looks for and where the search for all puts what it found.
  struct Arguments {
    bool down = false;
    qzCuller* culler = nullptr;
    bool noCull = false;
    bool flag = false;
    qzBaseStream* stream = nullptr;
    const std::string* name = nullptr;
    std::uint64_t id = 0;
    std::vector<qzObject*>* objects = nullptr;
  };

  /// The levels a thread recurses through before a walk takes over.
  static constexpr int kRecursionLevels = 256;

  /// Runs `pass` on `child` for `parent`, which calls it from within its own
  /// step of the same pass: setDirtyDown (answering the child's flags, which
  /// the parent adds to its own), UpdateGS(false), UpdateGS_Flags,
  /// Clean_Flags, Register or OnGetVisibleSet. A child queued on a running
  /// walk answers 0; the walk adds its flags to the parent later.
  static std::uint32_t visit(Pass pass, const qzSpatial* parent, qzSpatial* child, const Arguments& arguments);

  /// The searches the same way: GetObjectByName, GetObjectByID (answering
  /// what the child's subtree holds first) or GetAllObjectsByName (answering
  /// null). A child queued on a running walk answers null; the walk ends at
  /// the first object found. Below the first levels, what an override looks
  /// at after its call to the node's search (a carried camera or light)
  /// comes before the children.
  static qzObject* find(Pass pass, const qzSpatial* parent, qzSpatial* child, const Arguments& arguments);

  /// The last step of linking a loaded stream, whose nodes took their
  /// children without a check or a mark: a chain of parents that comes back
  /// to where it started (a damaged file naming an ancestor as a child) is
  /// cut where it closes, with a warning, then every child of a root is
  /// marked as attaching it would have marked it. Linear in the objects.
  static void finishLinkedHierarchies(const std::vector<qzRttiInterface*>& loaded, const std::string& fileName);

private:
  /// The cut of finishLinkedHierarchies, over the loaded spatials in load
  /// order.
  static void cutCycles(const std::vector<qzSpatial*>& spatials, const std::string& fileName);
  struct Frame {
    qzPointer<qzSpatial> spatial;
    Arguments arguments;
    std::size_t parent;
    // What the step answered or kept for the closing part: the flags of the
    // marking, the pending bits of the flagged update, the plane state.
    std::uint32_t value = 0;
    bool entered = false;
    bool closes = false;
    bool queuedChildren = false;
  };
  static constexpr std::size_t kNoFrame = ~std::size_t(0);

  // What a pass answers: the marking's flags, a search's find.
  struct Result {
    std::uint32_t flags = 0;
    qzObject* found = nullptr;
  };

  explicit qzSpatialWalk(Pass pass) : mPass(pass) {}
  static Result step(Pass pass, const qzSpatial* parent, qzSpatial* child, const Arguments& arguments);
  Result run(qzSpatial* child, const Arguments& arguments);
  // Frames are named by index: the steps queue children and move the stack.
  void enter(std::size_t frame);
  void leave(std::size_t frame);
  static Result direct(Pass pass, qzSpatial& child, const Arguments& arguments);

  Pass mPass;
  std::vector<Frame> mStack;
  const qzSpatial* mStepping = nullptr;
  std::size_t mSteppingFrame = kNoFrame;
  Result mResult;
};

} // namespace qz::impl

#include "qzSpatialWalk.h"

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzNode.h>

#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace qz::impl {

namespace {

// The walk of each pass running on this thread, if any, and the levels of
// plain calls the thread is in.
thread_local qzSpatialWalk* tWalks[qzSpatialWalk::PASS_COUNT] = {};
thread_local int tLevels = 0;

} // namespace

std::uint32_t qzSpatialWalk::visit(Pass pass, const qzSpatial* parent, qzSpatial* child, const Arguments& arguments) {
  return step(pass, parent, child, arguments).flags;
}

qzObject* qzSpatialWalk::find(Pass pass, const qzSpatial* parent, qzSpatial* child, const Arguments& arguments) {
  return step(pass, parent, child, arguments).found;
}

qzSpatialWalk::Result qzSpatialWalk::step(Pass pass, const qzSpatial* parent, qzSpatial* child,
                                          const Arguments& arguments) {
  qzSpatialWalk* walk = tWalks[pass];
  if (walk && walk->mStepping == parent) {
    walk->mStack[walk->mSteppingFrame].queuedChildren = true;
    walk->mStack.push_back({child, arguments, walk->mSteppingFrame});
    return {};
  }
  if (tLevels < kRecursionLevels) {
    ++tLevels;
    const Result result = direct(pass, *child, arguments);
    --tLevels;
    return result;
  }
  qzSpatialWalk own(pass);
  return own.run(child, arguments);
}

qzSpatialWalk::Result qzSpatialWalk::direct(Pass pass, qzSpatial& child, const Arguments& arguments) {
  Result result;
  switch (pass) {
  case DIRTY_DOWN:
    result.flags = child.setDirtyDown(arguments.down);
    if (arguments.down) child.setMarkedDown();
    break;
  case UPDATE: child.UpdateGS(false); break;
  case UPDATE_FLAGS: child.UpdateGS_Flags(); break;
  case CLEAN: child.Clean_Flags(); break;
  case REGISTER: child.Register(*arguments.stream); break;
  case CULL: child.OnGetVisibleSet(*arguments.culler, arguments.noCull, arguments.flag); break;
  case FIND_BY_NAME: result.found = child.GetObjectByName(*arguments.name); break;
  case FIND_BY_ID: result.found = child.GetObjectByID(arguments.id); break;
  case ALL_BY_NAME: child.GetAllObjectsByName(*arguments.name, *arguments.objects); break;
  case PASS_COUNT: break;
  }
  return result;
}

qzSpatialWalk::Result qzSpatialWalk::run(qzSpatial* child, const Arguments& arguments) {
  qzSpatialWalk* const outer = tWalks[mPass];
  tWalks[mPass] = this;
  mStack.push_back({child, arguments, kNoFrame});
  while (!mStack.empty()) {
    const std::size_t top = mStack.size() - 1;
    if (mStack[top].entered) {
      leave(top);
      mStack.pop_back();
      continue;
    }
    mStack[top].entered = true;
    const std::size_t firstChild = mStack.size();
    enter(top);
    // A search ends at its first find; its steps have no closing part.
    if (mResult.found) {
      mStack.clear();
      break;
    }
    // Queued in slot order; the first child goes on top.
    std::reverse(mStack.begin() + std::ptrdiff_t(firstChild), mStack.end());
  }
  tWalks[mPass] = outer;
  return mResult;
}

void qzSpatialWalk::enter(std::size_t frame) {
  qzSpatial& spatial = *mStack[frame].spatial;
  const Arguments arguments = mStack[frame].arguments;
  const qzSpatial* const outerStepping = mStepping;
  const std::size_t outerFrame = mSteppingFrame;
  mStepping = &spatial;
  mSteppingFrame = frame;
  std::uint32_t value = 0;
  bool closes = false;
  switch (mPass) {
  case DIRTY_DOWN:
    value = spatial.setDirtyDown(arguments.down);
    closes = true;
    break;
  case UPDATE:
    spatial.UpdateWorldData();
    closes = true;
    break;
  case UPDATE_FLAGS:
    value = spatial.beginUpdateFlags();
    closes = true;
    break;
  case CLEAN: spatial.Clean_Flags(); break;
  case REGISTER: spatial.Register(*arguments.stream); break;
  case CULL: closes = spatial.beginVisibleSet(*arguments.culler, arguments.noCull, arguments.flag, value); break;
  case FIND_BY_NAME: mResult.found = spatial.GetObjectByName(*arguments.name); break;
  case FIND_BY_ID: mResult.found = spatial.GetObjectByID(arguments.id); break;
  case ALL_BY_NAME: spatial.GetAllObjectsByName(*arguments.name, *arguments.objects); break;
  case PASS_COUNT: break;
  }
  mStepping = outerStepping;
  mSteppingFrame = outerFrame;
  mStack[frame].value = value;
  mStack[frame].closes = closes;
}

void qzSpatialWalk::leave(std::size_t index) {
  const Frame& frame = mStack[index];
  if (!frame.closes) return;
  qzSpatial& spatial = *frame.spatial;
  switch (mPass) {
  case DIRTY_DOWN: {
    // A node answered before its queued children added their flags to its
    // own: what it hands up is what the recursion would have answered.
    const std::uint32_t flags = frame.value | (frame.queuedChildren ? spatial.getDirtinessFlags() : 0u);
    if (frame.arguments.down) spatial.setMarkedDown();
    if (frame.parent == kNoFrame) mResult.flags = flags;
    else mStack[frame.parent].spatial->addOwnFlags(flags);
    break;
  }
  case UPDATE: spatial.UpdateWorldBound(); break;
  case UPDATE_FLAGS: spatial.endUpdateFlags(frame.value); break;
  case CULL: frame.arguments.culler->SetPlaneState(frame.value); break;
  case CLEAN:
  case REGISTER:
  case FIND_BY_NAME:
  case FIND_BY_ID:
  case ALL_BY_NAME:
  case PASS_COUNT: break;
  }
}

void qzSpatialWalk::finishLinkedHierarchies(const std::vector<qzRttiInterface*>& loaded, const std::string& fileName) {
  qzSpatial::forgetMarkedUp();
  // The loaded spatials in load order, which decides the child a cycle
  // loses.
  std::vector<qzSpatial*> spatials;
  spatials.reserve(loaded.size());
  // A cycle needs a spatial two parents up from itself or its own parent:
  // a load of roots and their children alone (most of them) has none.
  bool flat = true;
  for (qzRttiInterface* object : loaded)
    if (object->IsDerived(qzSpatial::TYPE)) {
      qzSpatial* spatial = static_cast<qzSpatial*>(object);
      const qzSpatial* parent = spatial->getParent();
      flat = flat && (parent == nullptr || (parent != spatial && parent->getParent() == nullptr));
      spatials.push_back(spatial);
    }
  if (!flat) cutCycles(spatials, fileName);
  for (qzSpatial* spatial : spatials) {
    if (!spatial->IsDerived(qzNode::TYPE)) continue;
    qzNode* root = static_cast<qzNode*>(spatial);
    if (root->getParent()) continue;
    for (int i = 0; i < root->mCount; ++i)
      if (qzSpatial* child = root->mChildren[i]) child->setDirty(0, true, true);
  }
}

void qzSpatialWalk::cutCycles(const std::vector<qzSpatial*>& spatials, const std::string& fileName) {
  enum : std::uint8_t { ON_PATH = 1, DONE = 2 };
  // The spatials by address, each with its state in the walk: one sorted
  // block, where a hashed set would allocate a node per spatial. A parent is
  // always a loaded node, so a walk that leaves them ends.
  std::vector<std::pair<const qzSpatial*, std::uint8_t>> state;
  state.reserve(spatials.size());
  for (qzSpatial* spatial : spatials) state.emplace_back(spatial, 0);
  std::sort(state.begin(), state.end());
  const auto stateOf = [&state](const qzSpatial* spatial) -> std::uint8_t* {
    const auto found = std::lower_bound(state.begin(), state.end(), spatial,
                                        [](const auto& entry, const qzSpatial* key) { return entry.first < key; });
    return found != state.end() && found->first == spatial ? &found->second : nullptr;
  };
  std::vector<std::uint8_t*> path;
  bool cut = false;
  for (qzSpatial* spatial : spatials) {
    path.clear();
    std::uint8_t* seen = nullptr;
    for (; spatial && (seen = stateOf(spatial)) && *seen == 0; spatial = spatial->editParent()) {
      *seen = ON_PATH;
      path.push_back(seen);
    }
    if (spatial && seen && *seen == ON_PATH) {
      // Only nodes hold children, so the parent of a spatial is a node.
      static_cast<qzNode*>(spatial->editParent())->dropLinkedChild(spatial);
      cut = true;
    }
    for (std::uint8_t* visited : path) *visited = DONE;
  }
  if (cut)
    qzLogObject(WARNING, "qzstream", qzLog::editPtr())
        << "Damaged object stream" << (fileName.empty() ? "" : " '") << fileName << (fileName.empty() ? "" : "'")
        << ": a node is named as a child below itself; that child is left out";
}

} // namespace qz::impl

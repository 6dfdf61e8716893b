// The key frames of an exploded-view animation: per reference group the
// movement of each time step relative to the group it rests on, clamped so
// that a group does not keep sliding along its own axis with its support,
// then accumulated into key arrays per play style and handed to one
// key-frame controller per mesh.

#include <qzInverseKinematicsLib/qzExplodedViewAnimation.h>

#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzExplosionDiagram.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <qzSceneGraph/qzKeyframeController.h>
#include <qzSceneGraph/qzTSharedArray.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

using V3 = Wm4::Vector3<float>;

// A zero vector is returned unchanged to avoid a division by zero. Its dot product with a
// direction is 0, so the clamping counts it as neither parallel nor antiparallel.
V3 unitOrSelf(const V3& v) {
  const float length = v.Length();
  return length > 0.0f ? v / length : v;
}

} // namespace

// A group without a reference split rests on nothing and is returned as its own support. Otherwise
// the result is a reference group, so it can index the key maps directly.
std::uint32_t
qzExplodedViewAnimation::supportOf(std::uint32_t group,
                                   const std::vector<std::uint32_t>& referenceSplits) const {
  const std::uint32_t split = referenceSplits[group];
  if (split == kNone) return group;
  return mExplosionDiagram->getReferenceGroup(
      mExplosionDiagram->getSplitData(split).getStaticGroup());
}

// Both children are finished before their split. The key map of the static contact group then
// already holds the moves made inside its side, and these can be handed on to the moving side.
void qzExplodedViewAnimation::createKeyFramesIteration(
    std::uint32_t n, std::vector<tKeyMap>& keyMaps, const std::vector<std::uint32_t>& timeIndices,
    const std::vector<std::uint32_t>& referenceSplits) const {
  if (!isSplit(n)) return;
  const qzDisassemblyHierarchy::tTreeNode& node = mHierarchy->getNode(n);
  createKeyFramesIteration(node.mSecondChild, keyMaps, timeIndices, referenceSplits);
  createKeyFramesIteration(node.mFirstChild, keyMaps, timeIndices, referenceSplits);

  const qzExplosionDiagram::tSplitData& data = mExplosionDiagram->getSplitData(n);
  const std::uint32_t mover = data.getMovingGroup(), still = data.getStaticGroup();
  const qzDisassemblyHierarchy::tTreeNode& moving =
      mHierarchy->getNode(data.mFirstChildMoves ? node.mFirstChild : node.mSecondChild);
  // Other groups of a leaf need no keys, because createKeyFrameControllers gives their meshes the
  // arrays of the reference group.
  const auto forEachMovingReference = [&](auto&& visit) {
    for (std::uint32_t k = moving.mFirstOrderedIndex;
         k < moving.mFirstOrderedIndex + moving.mNoGroups; ++k) {
      const std::uint32_t g = mHierarchy->getGroupIdFromOrderedIndex(k);
      if (mExplosionDiagram->getReferenceGroup(g) == g) visit(g);
    }
  };
  // What comes off follows every move of what it rested on; a move of its
  // own already at that step (only possible by level) is kept on top.
  const tKeyMap& support = keyMaps[mExplosionDiagram->getReferenceGroup(still)];
  // The map read here belongs to the static side and the visits write to maps of the moving side,
  // so the loop does not alter what it iterates over.
  for (const auto& entry : support)
    forEachMovingReference([&](std::uint32_t h) {
      // An existing key is left alone by try_emplace, so its own move can be read before the key
      // is overwritten. A support move of (0, 0, 3) and an own move of (1, 0, 0) give (1, 0, 3),
      // with (1, 0, 0) still stored as the own part.
      const auto [at, fresh] = keyMaps[h].try_emplace(entry.first);
      const V3 own = fresh ? V3(0.0f, 0.0f, 0.0f) : at->second.mOwnMove;
      at->second = {supportOf(h, referenceSplits), entry.second.mTranslation + own, own};
    });
  // Its own move at the split's step; the groups riding on the mover follow
  // what they rest on.
  const V3 move = mExplosionDiagram->getFinalPerGroupTranslation(mover) -
                  mExplosionDiagram->getFinalPerGroupTranslation(still);
  forEachMovingReference([&](std::uint32_t u) {
    // The mover's reference group refers to itself and owns the whole move. The others store a
    // zero own move, so the clamping takes their movement from their support alone.
    if (referenceSplits[u] == n)
      keyMaps[u][timeIndices[n]] = {mExplosionDiagram->getReferenceGroup(mover), move, move};
    else
      keyMaps[u][timeIndices[n]] = {supportOf(u, referenceSplits), move, V3(0.0f, 0.0f, 0.0f)};
  });
}

// g is the moving contact group of the nearest split whose moving side was entered. The static
// side is visited first with the inherited g, then the loop goes on into the moving side with a
// new one. Starting from kNone, the part that rests on nothing adds no entry.
void qzExplodedViewAnimation::computeTranslationClampingProcessingOrder(
    std::uint32_t n, std::uint32_t g, std::vector<std::uint32_t>& order) const {
  while (isSplit(n)) {
    const qzDisassemblyHierarchy::tTreeNode& node = mHierarchy->getNode(n);
    const qzExplosionDiagram::tSplitData& data = mExplosionDiagram->getSplitData(n);
    if (data.mFirstChildMoves) {
      computeTranslationClampingProcessingOrder(node.mSecondChild, g, order);
      g = data.mFirstGroup;
      n = node.mFirstChild;
    } else {
      computeTranslationClampingProcessingOrder(node.mFirstChild, g, order);
      g = data.mSecondGroup;
      n = node.mSecondChild;
    }
  }
  if (g != kNone) order.push_back(mExplosionDiagram->getReferenceGroup(g));
}

void qzExplodedViewAnimation::computeTranslationClamping(
    std::vector<tKeyMap>& keyMaps, const std::vector<std::uint32_t>& timeIndices,
    const std::vector<std::uint32_t>& referenceSplits) const {
  std::vector<std::uint32_t> order;
  // Static sides come first, so a group's support is settled before it.
  computeTranslationClampingProcessingOrder(0, kNone, order);
  // The angle is 10 degrees in radians, so a move within 10 degrees of the split direction or its
  // reverse, a cosine beyond about 0.985 either way, counts as sliding along it.
  const float c = std::cos(0.17453292f);
  // The key pointers lead into the maps and stay valid because no key is added or removed during
  // the clamping.
  struct tPair {
    tKey* mKey;
    std::uint32_t mTime;
    V3 mReferenced;
  };
  std::vector<tPair> pairs;
  for (std::uint32_t d : order) {
    if (referenceSplits[d] == kNone) continue;
    const float minimum = mExplosionDiagram->getGroupMinSplitDistance(d);
    const std::uint32_t e = timeIndices[referenceSplits[d]];
    pairs.clear();
    for (auto& [time, key] : keyMaps[d]) {
      const tKeyMap& referenced = keyMaps[key.mReferenceGroup];
      const auto found = referenced.find(time);
      V3 l = found == referenced.end() ? V3(0.0f, 0.0f, 0.0f) : found->second.mTranslation;
      // A key that refers to its own group has just yielded its full translation, so adding the
      // own move again would count it twice.
      if (key.mReferenceGroup != d) l += key.mOwnMove;
      pairs.push_back({&key, time, l});
    }
    if (pairs.empty()) continue;

    // The movement along the group's own split direction from its step on,
    // forwards and backwards.
    V3 dir(0.0f, 0.0f, 0.0f), sum(0.0f, 0.0f, 0.0f);
    float forward = 0.0f, backward = 0.0f;
    for (const tPair& pair : pairs) {
      if (pair.mTime < e) continue;
      // Keys come in ascending time, so the direction is set at the group's own step before the
      // later keys are compared with it.
      if (pair.mTime == e) dir = unitOrSelf(pair.mReferenced);
      sum += pair.mReferenced;
      const float cosine = dir.Dot(unitOrSelf(pair.mReferenced));
      if (cosine > c) forward += dir.Dot(pair.mReferenced);
      if (cosine < -c) backward += dir.Dot(pair.mReferenced);
    }
    // If the own step moves 2 along dir and a later key moves 1 back, forward is 2, backward is -1
    // and net is 1. With a minimum of 0.5, the own step then gets 1 and the later key 0.
    float net = forward + backward;
    const bool positive = net > 0.0f;

    // It is gathered into the first (anti)parallel key of the net's sign,
    // at least the minimum split distance at the group's own step; the last
    // key keeps the sum from that step on unchanged.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      tPair& pair = pairs[i];
      V3 l = pair.mReferenced;
      if (pair.mTime < e) {
        pair.mKey->mTranslation = l;
        continue;
      }
      bool changed = false;
      if (std::fabs(dir.Dot(unitOrSelf(l))) > c) {
        const float x = dir.Dot(l);
        // A key against the net's sign loses its part along dir, while one with that sign takes
        // what is left of the net. Movement across dir stays in l.
        float b = (x > 0.0f) == positive ? net : 0.0f;
        if (pair.mTime == e) b = std::max(b, minimum);
        l -= dir * (x - b);
        changed = x != b;
        net -= b;
      }
      if (i + 1 == pairs.size()) {
        pair.mKey->mTranslation = sum;
        sum = V3(0.0f, 0.0f, 0.0f);
        pair.mKey->mReferenceGroup = d;
      } else {
        sum -= l;
        pair.mKey->mTranslation = l;
        // The translation no longer equals what the support does, so the key now refers to the
        // group itself.
        if (changed) pair.mKey->mReferenceGroup = d;
      }
    }
  }
}

// The order of the helpers matters: key creation reads both the reference splits and the steps,
// and the clamping rewrites the finished keys. Only then is the last step known and can the arrays
// be built, one pair per reference group.
void qzExplodedViewAnimation::createKeyFrameControllers() {
  const std::uint32_t groups = mMeshGroups->getNoGroups();
  std::vector<tKeyMap> keyMaps(groups);
  std::vector<std::uint32_t> timeIndices(mHierarchy->getNoNodes(), 0u);
  std::vector<std::uint32_t> referenceSplits(groups);
  computePerGroupReferenceSplit(referenceSplits);
  mGlobalBBox = qzBBox();
  computeSchedule(timeIndices);
  createKeyFramesIteration(0, keyMaps, timeIndices, referenceSplits);
  computeTranslationClamping(keyMaps, timeIndices, referenceSplits);

  std::uint32_t lastStep = 0;
  for (std::uint32_t g = 0; g < groups; ++g)
    if (mExplosionDiagram->getReferenceGroup(g) == g && !keyMaps[g].empty())
      lastStep = std::max(lastStep, keyMaps[g].rbegin()->first);
  const float E = float(lastStep), P = mEndPause;
  const bool mirrored =
      mAnimationPlayStyle == ASSEMBLE_EXPLODE || mAnimationPlayStyle == EXPLODE_ASSEMBLE;
  const bool assembling =
      mAnimationPlayStyle == ASSEMBLE || mAnimationPlayStyle == ASSEMBLE_EXPLODE;
  // With E = 3 and P = 1 the end is 4, or 8 when mirrored: the way back then runs from 4 to 7 and
  // a second pause follows.
  const float end = mirrored ? 2.0f * (E + P) : E + P;

  for (std::uint32_t i = 0; i < groups; ++i) {
    if (mExplosionDiagram->getReferenceGroup(i) != i) continue;
    const tKeyMap& keys = keyMaps[i];
    // The start frame, a hold frame before every key that does not follow
    // the previous step, the key frames, and the last step's frame.
    std::uint32_t n = 1, previous = 0;
    // Keys at steps 1 and 4 with a last step of 5 give n = 5, for frames at 0, 1, 3, 4 and 5. The
    // count has to match the put calls below, since it sizes the arrays.
    for (const auto& [time, key] : keys) {
      n += time - previous != 1 ? 2 : 1;
      previous = time;
    }
    if (previous != lastStep) ++n;
    const std::uint32_t length = mirrored ? 2 * n + 1 : n + 1;
    auto* times = new float[length];
    auto* translations = new V3[length];

    std::uint32_t slot = 0;
    // When assembling, frames are filled in from the back. Subtracting the times from E afterwards
    // makes them ascend again: 5, 4, 3, 1, 0 becomes 0, 1, 2, 4, 5.
    const auto put = [&](float time, const V3& translation) {
      const std::uint32_t at = assembling ? n - 1 - slot : slot;
      times[at] = time;
      translations[at] = translation;
      ++slot;
    };
    V3 running(0.0f, 0.0f, 0.0f);
    put(0.0f, running);
    previous = 0;
    for (const auto& [time, key] : keys) {
      // The hold frame repeats the position one step before the move. Without it, interpolation
      // would spread the move over the idle steps.
      if (time != previous && time != previous + 1) put(float(time - 1), running);
      running += key.mTranslation;
      put(float(time), running);
      previous = time;
    }
    if (previous != lastStep) put(E, running);

    const V3 miss = running - mExplosionDiagram->getFinalPerGroupTranslation(i);
    // A deviation is only reported; the controllers are still created from the keys.
    if (miss.Length() > 0.001f)
      std::cout << "error: " << i << ": " << miss[0] << " " << miss[1] << " " << miss[2]
                << std::endl;

    if (assembling)
      for (std::uint32_t j = 0; j < n; ++j) times[j] = E - times[j];
    if (mirrored) {
      // The second half reads the first from its end. Frame n repeats the position of frame n - 1
      // at time E + P, which produces the pause between the two halves.
      for (std::uint32_t j = 0; j < n; ++j) {
        times[n + j] = E + P + (E - times[n - 1 - j]);
        translations[n + j] = translations[n - 1 - j];
      }
      times[length - 1] = end;
      translations[length - 1] = translations[0];
    } else {
      times[length - 1] = end;
      translations[length - 1] = translations[n - 1];
    }
    // The factor multiplies times, so a larger value makes the animation run longer.
    for (std::uint32_t j = 0; j < length; ++j) times[j] *= mAnimationBaseSpeed;

    qzBBox keyBox;
    // The first n frames are enough, because the remaining ones repeat their positions.
    for (std::uint32_t j = 0; j < n; ++j) keyBox.selfExpand(translations[j]);
    // The raw arrays are handed on and not deleted here. times is read again below for mMaxTime,
    // so its memory must still be alive then. The meshes of the leaf share both arrays but get a
    // controller each.
    const qz::qzPointer<qz::qzFloatArray> timeArray(new qz::qzFloatArray(int(length), times));
    const qz::qzPointer<qz::qzVector3fArray> translationArray(
        new qz::qzVector3fArray(int(length), translations));

    const qzDisassemblyHierarchy::tTreeNode& leaf =
        mHierarchy->getNode(mHierarchy->getLeafNodeIndexFromGroupId(i));
    for (std::uint32_t k = leaf.mFirstOrderedIndex; k < leaf.mFirstOrderedIndex + leaf.mNoGroups;
         ++k) {
      const std::uint32_t g = mHierarchy->getGroupIdFromOrderedIndex(k);
      for (std::uint32_t m = 0; m < mMeshGroups->getGroupSize(g); ++m) {
        qz::qzTriMesh* mesh = mMeshGroups->editMeshFromGroup(g, m);
        if (!mesh) continue;
        const qz::qzPointer<qz::qzKeyframeController> controller(new qz::qzKeyframeController());
        controller->mTranslationTimes = timeArray;
        controller->mTranslationData = translationArray;
        controller->mMaxTime = double(times[length - 1]);
        mesh->AttachController(controller);
        qzBBox meshBox;
        if (const qz::qzVertexBuffer* vertices = mesh->getVertexBuffer())
          for (int v = 0; v < vertices->GetVertexQuantity(); ++v)
            meshBox.selfExpand(vertices->Position3(v));
        // A mesh without vertices keeps its controller but does not widen the global box.
        if (meshBox.isEmpty()) continue;
        // Adding the corners of both boxes bounds the mesh at every key position, though the
        // result can be larger than the space it really sweeps.
        mGlobalBBox.selfExpand(meshBox.getMinPoint() + keyBox.getMinPoint());
        mGlobalBBox.selfExpand(meshBox.getMaxPoint() + keyBox.getMaxPoint());
      }
    }
  }
}

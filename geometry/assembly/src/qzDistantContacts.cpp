/*
 * Finds pairs of mesh groups that meet only after some travel, by casting rays from samples on one
 * group's meshes against the meshes of the other groups, and hands them to the builder with a
 * penalty for each direction. The constructor prepares triangle normals and ray hierarchies once.
 * computeDistantContacts then refreshes the bounding data, gathers candidate directions from the
 * non-distant edges and starts the pool. testGroup works on one group through testMesh, writing to
 * the result list and scratch arrays of its thread index, while the bounding data is only read.
 * The per-thread lists are merged, sorted and stripped of duplicates before anything reaches the
 * builder.
 */
#include <qzInverseKinematicsLib/qzDistantContacts.h>

#include "qzDistantContactsMeshData.h"
#include "qzMeshTriangles.h"

#include <qzCommonAddOns/qzQBVH.h>
#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchyBuilder.h>
#include <qzInverseKinematicsLib/qzIntersectionTester.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifierThreadSafeProxy.h>

#include <Wm4/Triangle3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using V3 = Wm4::Vector3<float>;
// The top bit of a direction id marks the reversed direction and the other 31 bits are the index,
// so 0x80000005 is direction 5 reversed.
constexpr std::uint32_t kOpposite = 0x80000000u;
constexpr std::uint32_t kIndexMask = 0x7FFFFFFFu;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

V3 toFloat(const Wm4::Vector3<double>& d) { return V3(float(d.X()), float(d.Y()), float(d.Z())); }

/// The frame across direction k: u = d x h normalised, v = u x d.
void crossFrame(const V3& d, V3& u, V3& v) {
  // The helper axis can't be parallel to a non-zero d: X is taken only when |x| <= |y|. For d =
  // (0,0,1) it is X, which gives u = (0,1,0) and v = (1,0,0).
  const V3 h = std::abs(d.X()) <= std::abs(d.Y()) ? V3(1.0f, 0.0f, 0.0f) : V3(0.0f, 1.0f, 0.0f);
  u = d.Cross(h);
  u.Normalize();
  v = u.Cross(d);
}

// An entry holds the group in its high 32 bits and the penalty in its low 32 bits, so plain
// integer order sorts by group first and by penalty second.
std::uint32_t groupOf(std::uint64_t entry) { return std::uint32_t(entry >> 32); }
std::uint32_t penaltyOf(std::uint64_t entry) { return std::uint32_t(entry); }

/// Sorted (group, penalty) entries, one per group with its largest penalty.
void keepLargestPerGroup(std::vector<std::uint64_t>& list) {
  // After sorting, the last entry of a group has its largest penalty, so overwriting is enough:
  // (3,10), (3,25), (4,7) becomes (3,25), (4,7).
  std::sort(list.begin(), list.end());
  std::vector<std::uint64_t> out;
  for (std::uint64_t e : list) {
    if (!out.empty() && groupOf(out.back()) == groupOf(e))
      out.back() = e;
    else
      out.push_back(e);
  }
  list.swap(out);
}

/// Keeps the groups of p that q holds too, each with the smaller penalty.
void intersectKeepingSmaller(std::vector<std::uint64_t>& p, const std::vector<std::uint64_t>& q) {
  // A single forward merge, which needs both lists sorted with one entry per group, as
  // keepLargestPerGroup leaves them. The result has the same form, so calls can be chained.
  // {(2,50),(5,9)} with {(5,4),(7,1)} gives {(5,4)}.
  std::vector<std::uint64_t> out;
  auto j = q.begin();
  for (std::uint64_t e : p) {
    while (j != q.end() && groupOf(*j) < groupOf(e)) ++j;
    if (j != q.end() && groupOf(*j) == groupOf(e))
      out.push_back((e & 0xFFFFFFFF00000000ull) | std::min(penaltyOf(e), penaltyOf(*j)));
  }
  p.swap(out);
}

} // namespace

// mDiagram and mGroups are addresses of objects obtained from builder, so those must outlive this
// one.
qzDistantContacts::qzDistantContacts(qzDisassemblyHierarchyBuilder& builder)
    : mBuilder(builder), mDiagram(&builder.getContactDiagram()), mGroups(&builder.getMeshGroups()) {
  const std::size_t noMeshes = mGroups->getMeshes().size();
  mTriangleNormals.resize(noMeshes);
  mHierarchies.resize(noMeshes);
  initQBVH();
  for (std::size_t m = 0; m < noMeshes; ++m) {
    const qzMeshTriangles triangles(mGroups->getMeshes()[m]);
    std::vector<V3>& normals = mTriangleNormals[m];
    // Normals are stored by triangle index, which is how testMesh looks up a hit. A triangle that
    // can't be read keeps a zero normal, so later indices don't shift.
    normals.assign(triangles.getQuantity(), V3(0.0f, 0.0f, 0.0f));
    for (std::uint32_t i = 0; i < triangles.getQuantity(); ++i) {
      Wm4::Triangle3<float> t;
      if (!triangles.get(i, t)) continue;
      normals[i] = (t.V[1] - t.V[0]).Cross(t.V[2] - t.V[0]);
      normals[i].Normalize();
    }
  }
}

qzDistantContacts::~qzDistantContacts() = default;

void qzDistantContacts::initQBVH() {
  for (std::size_t m = 0; m < mHierarchies.size(); ++m) {
    // A null mesh still gets a hierarchy object, left unbuilt, because testMesh and sampleMesh
    // dereference the slot without checking it.
    auto hierarchy = std::make_shared<qzQBVH>();
    if (const qz::qzTriMesh* mesh = mGroups->getMeshes()[m])
      hierarchy->buildFromMesh(qzQBVH::eTrianglesEquations, *mesh, 12);
    mHierarchies[m] = std::move(hierarchy);
  }
}

// Fills three tables indexed by mesh * noDirections + direction: mExtents holds min and max along
// d, mRectangles holds vMin, uMin, vMax, uMax across d, and mClearances holds the travel forward,
// then reversed. The clearances are computed from the extents, so the vertex pass must come first.
void qzDistantContacts::computeBoundingPlanes() {
  const std::uint32_t noDirections = mDiagram->getNoDirections();
  const std::size_t noMeshes = mGroups->getMeshes().size();
  const std::size_t entries = noMeshes * noDirections;
  mExtents.assign(2 * entries, 0.0f);
  mRectangles.assign(4 * entries, 0.0f);
  mClearances.assign(2 * entries, -1.0f);
  for (std::size_t e = 0; e < entries; ++e) {
    // A mesh without vertices keeps these inverted bounds, and the overlap test in testMesh then
    // rejects it.
    mExtents[2 * e] = kInfinity, mExtents[2 * e + 1] = -kInfinity;
    for (int c = 0; c < 4; ++c) mRectangles[4 * e + c] = c < 2 ? kInfinity : -kInfinity;
  }

  std::vector<V3> d(noDirections), u(noDirections), v(noDirections);
  for (std::uint32_t k = 0; k < noDirections; ++k) {
    d[k] = toFloat(mDiagram->getDirectionFromId(k));
    crossFrame(d[k], u[k], v[k]);
  }
  V3 low(kInfinity, kInfinity, kInfinity), high(-kInfinity, -kInfinity, -kInfinity);
  for (std::size_t m = 0; m < noMeshes; ++m) {
    for (const V3& p : distantContactsPositions(mGroups->getMeshes()[m])) {
      for (int c = 0; c < 3; ++c) low[c] = std::min(low[c], p[c]), high[c] = std::max(high[c], p[c]);
      for (std::uint32_t k = 0; k < noDirections; ++k) {
        const std::size_t e = m * noDirections + k;
        const float pd = p.Dot(d[k]), pv = p.Dot(v[k]), pu = p.Dot(u[k]);
        mExtents[2 * e] = std::min(mExtents[2 * e], pd);
        mExtents[2 * e + 1] = std::max(mExtents[2 * e + 1], pd);
        mRectangles[4 * e] = std::min(mRectangles[4 * e], pv);
        mRectangles[4 * e + 1] = std::min(mRectangles[4 * e + 1], pu);
        mRectangles[4 * e + 2] = std::max(mRectangles[4 * e + 2], pv);
        mRectangles[4 * e + 3] = std::max(mRectangles[4 * e + 3], pu);
      }
    }
  }
  // The three axes are updated together, so checking X alone tells whether there was any vertex.
  mSceneDiagonal = low.X() <= high.X() ? (high - low).Length() : 0.0f;

  const auto grow = [](float& clearance, float travel) { clearance = std::max(clearance, travel); };
  for (std::uint32_t i = 0; i < mBuilder.getNoEdges(); ++i) {
    const qzDisassemblyHierarchyBuilder::tDynamicEdgeData& edge = mBuilder.getEdgeData(i);
    // A distant edge lists the directions in which its groups meet, not
    // free ones.
    if (edge.mDistant) continue;
    for (std::uint32_t id : edge.mAllowedIds) {
      const std::uint32_t k = id & kIndexMask;
      for (std::uint32_t ia = 0; ia < mGroups->getGroupSize(edge.mGroupA); ++ia)
        for (std::uint32_t ib = 0; ib < mGroups->getGroupSize(edge.mGroupB); ++ib) {
          const std::size_t a = std::size_t(mGroups->getMeshIdFromGroup(edge.mGroupA, ia)) * noDirections + k;
          const std::size_t b = std::size_t(mGroups->getMeshIdFromGroup(edge.mGroupB, ib)) * noDirections + k;
          // Travel after which a's rear has passed b's front. With a at 0..2 and b at 5..6 along
          // d, a moving forward needs 6 - 0 = 6, and so does b moving in reverse. The other two
          // travels are 2 - 5 = -3 and raise nothing. The largest travel over the edges and mesh
          // pairs stays.
          grow(mClearances[2 * a], mExtents[2 * b + 1] - mExtents[2 * a]);
          grow(mClearances[2 * a + 1], mExtents[2 * a + 1] - mExtents[2 * b]);
          grow(mClearances[2 * b], mExtents[2 * a + 1] - mExtents[2 * b]);
          grow(mClearances[2 * b + 1], mExtents[2 * b + 1] - mExtents[2 * a]);
        }
    }
  }
  // A value still negative means no edge gave this mesh a travel in that direction, so its
  // clearance counts as unlimited.
  for (float& c : mClearances)
    if (c < 0.0f) c = kInfinity;
}

void qzDistantContacts::computeDistantContacts(unsigned noThreads, qz::qzProgressNotifierInterface* notifier) {
  const std::uint32_t noDirections = mDiagram->getNoDirections();
  // Without directions the builder is left untouched; not even the number of constraints is set.
  if (noDirections == 0) return;
  computeBoundingPlanes();

  const std::uint32_t noGroups = mGroups->getNoGroups();
  std::vector<std::list<tDirectionEntry>> directions(noGroups);
  for (std::uint32_t i = 0; i < mBuilder.getNoEdges(); ++i) {
    const qzDisassemblyHierarchyBuilder::tDynamicEdgeData& edge = mBuilder.getEdgeData(i);
    if (edge.mDistant) continue;
    // Both groups get the same vector, although they move in opposite senses, because testGroup
    // tries each direction and its reverse.
    const auto add = [&](const tDirectionEntry& entry) {
      directions[edge.mGroupA].push_back(entry);
      directions[edge.mGroupB].push_back(entry);
    };
    for (std::size_t j = 0; j < edge.mIdsOrPenalties.size() && j < edge.mDirections.size(); ++j) {
      const std::uint32_t id = edge.mIdsOrPenalties[j];
      const V3 w = toFloat(edge.mDirections[j]);
      // Entries are stored in the sense of the unreversed index: id 0x80000007 with vector w
      // becomes {7, -w}. Otherwise testGroup would compare opposite vectors under one index.
      add({id & kIndexMask, (id & kOpposite) ? -w : w});
    }
    for (std::uint32_t id : edge.mAllowedIds)
      add({id & kIndexMask, toFloat(mDiagram->getDirectionFromId(id & kIndexMask))});
  }

  // One array per thread with a slot per group, so workers need no lock. testMesh expects them
  // cleared and clears them again.
  mScratch.assign(noThreads, std::vector<std::uint32_t>(noGroups, 0xFFFFFFFFu));
  mScratchSet.assign(noThreads, std::vector<std::uint8_t>(noGroups, 0));
  std::vector<std::list<tResultEntry>> results(noThreads);
  tJobsData jobs{&directions, &results, this, std::cos(1.0f * 3.1415927f / 180.0f)};
  {
    // The workers advance the notifier concurrently.
    std::optional<qz::qzProgressNotifierThreadSafeProxy> proxy;
    if (notifier) proxy.emplace(notifier);
    // The proxy is declared before the pool and so destroyed after it, which keeps the notifier
    // pointer valid for the pool's whole life.
    qzMiniThreadPool<qzIntersectionTester> pool(qzIntersectionTester(), noThreads, proxy ? &*proxy : nullptr);
    pool.setJobsData(noGroups, &jobs);
    pool.start();
  }

  std::list<tResultEntry> all;
  for (std::list<tResultEntry>& list : results) all.splice(all.end(), list);
  // Orders by pair, direction index, forward before reversed, then larger penalty first. The
  // unique call below keeps the first of equal neighbours, hence the largest penalty, and the
  // outcome doesn't depend on which thread found what.
  all.sort([](const tResultEntry& a, const tResultEntry& b) {
    if (a.mPairKey != b.mPairKey) return a.mPairKey < b.mPairKey;
    const std::uint32_t ia = std::uint32_t(a.mConstraint >> 32), ib = std::uint32_t(b.mConstraint >> 32);
    if ((ia & kIndexMask) != (ib & kIndexMask)) return (ia & kIndexMask) < (ib & kIndexMask);
    if ((ia & kOpposite) != (ib & kOpposite)) return (ia & kOpposite) == 0;
    return std::uint32_t(a.mConstraint) > std::uint32_t(b.mConstraint);
  });
  all.unique([](const tResultEntry& a, const tResultEntry& b) {
    return a.mPairKey == b.mPairKey && (a.mConstraint >> 32) == (b.mConstraint >> 32);
  });

  std::uint32_t noPairs = 0;
  // Sorting has made each pair one run, so counting the starts of runs counts the pairs.
  for (auto it = all.begin(); it != all.end(); ++it)
    if (it == all.begin() || std::prev(it)->mPairKey != it->mPairKey) ++noPairs;
  mBuilder.setNoDistantConstraints(noPairs);
  for (auto it = all.begin(); it != all.end();) {
    const std::uint64_t key = it->mPairKey;
    std::vector<std::uint32_t> penalties, ids;
    for (; it != all.end() && it->mPairKey == key; ++it) {
      ids.push_back(std::uint32_t(it->mConstraint >> 32));
      penalties.push_back(std::uint32_t(it->mConstraint));
    }
    // penalties and ids run in parallel, and the lower group number comes first, as emit packed
    // it.
    mBuilder.pushDistantConstraint(std::uint32_t(key >> 32), std::uint32_t(key), penalties, ids);
  }
}

// Sorts and thins the group's direction list in place, so no two threads may handle the same group
// at once.
void qzDistantContacts::testGroup(std::uint32_t group, std::uint32_t thread, const tJobsData& jobs) {
  std::list<tDirectionEntry>& list = (*jobs.mDirections)[group];
  list.sort([](const tDirectionEntry& a, const tDirectionEntry& b) { return a.mIndex < b.mIndex; });
  for (auto it = list.begin(); it != list.end(); ++it)
    for (auto later = std::next(it); later != list.end() && later->mIndex == it->mIndex;) {
      // Only vectors under the same index are compared. The limit is the cosine of one degree,
      // about 0.99985, so unit vectors closer than that count as one and the earlier stays.
      if (later->mDirection.Dot(it->mDirection) > jobs.mDuplicateCosine)
        later = list.erase(later);
      else
        ++later;
    }

  std::list<tResultEntry>& results = (*jobs.mResults)[thread];
  std::vector<std::uint64_t> scratch;
  // Joins the results of the group's meshes for one direction. The group moves as a whole, so its
  // worst mesh sets the penalty against each other group.
  const auto collect = [&](const V3& w, std::uint32_t signedId, std::vector<std::uint64_t>& out) {
    out.clear();
    for (std::uint32_t i = 0; i < mGroups->getGroupSize(group); ++i) {
      testMesh(mGroups->getMeshIdFromGroup(group, i), group, w, signedId, thread, scratch);
      out.insert(out.end(), scratch.begin(), scratch.end());
    }
    keepLargestPerGroup(out);
  };
  std::vector<std::uint64_t> plus, minus, morePlus, moreMinus;
  // Each pass handles one run of equal index. Another group survives only if it is met along each
  // distinct vector of the run, with the smallest of those penalties.
  for (auto run = list.begin(); run != list.end();) {
    const std::uint32_t k = run->mIndex;
    collect(run->mDirection, k, plus);
    collect(-run->mDirection, k | kOpposite, minus);
    auto it = std::next(run);
    for (; it != list.end() && it->mIndex == k; ++it) {
      collect(it->mDirection, k, morePlus);
      collect(-it->mDirection, k | kOpposite, moreMinus);
      intersectKeepingSmaller(plus, morePlus);
      intersectKeepingSmaller(minus, moreMinus);
    }
    run = it;
    const auto emit = [&](const std::vector<std::uint64_t>& found, bool oppositeWhenLarger) {
      for (std::uint64_t e : found) {
        const std::uint32_t other = groupOf(e);
        const std::uint64_t key = other < group ? (std::uint64_t(other) << 32) | group
                                                : (std::uint64_t(group) << 32) | other;
        // Ids are expressed as the motion of the lower-numbered group. Group 2 moving along +k
        // into 5 and group 5 moving along -k into 2 both give key (2,5) and id k, so the merge can
        // drop one of them.
        const bool opposite = oppositeWhenLarger ? group > other : group < other;
        const std::uint32_t id = k | (opposite ? kOpposite : 0u);
        results.push_back({key, (std::uint64_t(id) << 32) | penaltyOf(e)});
      }
    };
    emit(plus, true);
    emit(minus, false);
  }
}

// Packs the result so that a larger number is worse. Up to mBlockingFraction the value is the hit
// fraction scaled below bit 31: 25 hits of 100 give 536870912. Above it bit 31 is set, so a
// blocking contact outranks any other. samples must not be zero.
std::uint32_t qzDistantContacts::computePenalty(std::uint32_t hits, std::uint32_t samples, float nearest,
                                               float clearance) const {
  const double fraction = double(hits) / double(samples);
  if (!(fraction > double(mBlockingFraction)))
    return std::uint32_t(std::min(fraction * 2147483648.0, double(0x7FFFFFFF)));
  const double ratio = mSceneDiagonal > 0.0f ? std::min(double(nearest) / double(mSceneDiagonal), 1.0) : 1.0;
  // The cap keeps closeness within 30 bits, clear of the two flags. With nearest 25 and diagonal
  // 100 it is 0x30000000; clearance 40 then gives 0xF0000000, and clearance 10 gives 0xB0000000.
  const double closeness = std::min((1.0 - ratio) * 1073741824.0, double(0x3FFFFFFF));
  return 0x80000000u | std::uint32_t(closeness) | (clearance > nearest ? 0x40000000u : 0u);
}

void qzDistantContacts::testMesh(std::uint32_t mesh, std::uint32_t group, const V3& direction,
                                 std::uint32_t signedId, std::uint32_t thread, std::vector<std::uint64_t>& out) {
  out.clear();
  // A hit counts only if the ray meets the surface at more than mFacingAngle from its plane, which
  // drops grazing contacts.
  const float facing = std::sin(mFacingAngle * 3.1415927f / 180.0f);
  const std::uint32_t k = signedId & kIndexMask;
  const bool opposite = (signedId & kOpposite) != 0;
  const std::uint32_t noDirections = mDiagram->getNoDirections();

  qz::qzPointer<qz::qzVertexBuffer> samples;
  sampleMesh(mesh, signedId, direction, samples);
  const int count = samples->GetVertexQuantity();
  if (count == 0) return;

  std::vector<std::uint32_t>& words = mScratch[thread];
  std::vector<std::uint8_t>& present = mScratchSet[thread];
  const std::size_t em = std::size_t(mesh) * noDirections + k;
  // Slot 0 is forward travel and slot 1 reversed. The other mesh is read from the opposite slot
  // further down, since relative to this one it moves the other way.
  const float ownClearance = mClearances[2 * em + (opposite ? 1 : 0)];
  const float* rm = &mRectangles[4 * em];
  const std::size_t noMeshes = mGroups->getMeshes().size();
  for (std::size_t h = 0; h < noMeshes; ++h) {
    const std::uint32_t other = mGroups->getGroupIdFromMeshId(std::uint32_t(h));
    if (other == group) continue;
    const std::size_t eh = h * noDirections + k;
    const float* rh = &mRectangles[4 * eh];
    // Cheap rejection before casting rays. The comparison is strict, so v ranges 0..2 and 2..4,
    // which only touch, are skipped.
    if (!(std::max(rm[0], rh[0]) < std::min(rm[2], rh[2]) && std::max(rm[1], rh[1]) < std::min(rm[3], rh[3])))
      continue;
    const float clearance = std::min(ownClearance, mClearances[2 * eh + (opposite ? 0 : 1)]);
    const qzQBVH& hierarchy = *mHierarchies[h];
    const std::vector<V3>& normals = mTriangleNormals[h];
    std::uint32_t hits = 0;
    float nearest = kInfinity;
    for (int s = 0; s < count; ++s) {
      float t = std::numeric_limits<float>::max();
      Wm4::Vector2<float> barycentrics;
      unsigned triangle = 0;
      if (!hierarchy.intersectRay(samples->Position3(s), direction, 0.0f, t, barycentrics, triangle,
                                  qzQBVH::eFrontFaces))
        continue;
      // Only the first front face along the ray is judged; if it is rejected, the sample counts as
      // a miss and nothing behind it is tried.
      if (triangle >= normals.size() || !(-direction.Dot(normals[triangle]) > facing)) continue;
      ++hits;
      nearest = std::min(nearest, t);
    }
    // A lone hit is ignored, so a mesh with a single sample never reports a contact.
    if (hits < 2) continue;
    const std::uint32_t penalty = computePenalty(hits, std::uint32_t(count), nearest, clearance);
    // Over the meshes of the other group the smallest penalty stays, whereas collect takes the
    // largest over this group's meshes.
    words[other] = present[other] ? std::min(words[other], penalty) : penalty;
    present[other] = 1;
  }
  for (std::uint32_t o = 0; o < words.size(); ++o) {
    if (!present[o]) continue;
    out.push_back((std::uint64_t(o) << 32) | words[o]);
    // Resetting the slot matters because the next call on this thread reuses it; a stale flag
    // would report a group that wasn't hit.
    words[o] = 0xFFFFFFFFu;
    present[o] = 0;
  }
}

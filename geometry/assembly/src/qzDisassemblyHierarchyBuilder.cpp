/*
 * Turns a contact diagram into the edge list and solver setup that the split search works on.
 * Construction makes one edge per contact, derives which directions each edge allows, and then
 * collects the directions per group. Distant constraints are appended to the same edge list
 * afterwards, and initSolver comes last because it registers the edges with one solver per thread
 * and gives the root node the full edge range. Direction ids in the edges carry an index in the
 * low 31 bits and the sense in bit 31.
 */
#include <qzInverseKinematicsLib/qzDisassemblyHierarchyBuilder.h>

#include <qzInverseKinematicsLib/qz2SATSolver.h>
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t kIndexMask = 0x7FFFFFFFu;

/// A diagram id (2 k + s) as an index with the sense in bit 31.
std::uint32_t fromDiagramId(std::uint32_t id) {
  // Diagram id 7 is direction 3 with sense 1, so it becomes 3 with bit 31 set; id 6 becomes plain
  // 3.
  return (id >> 1) | ((id & 1u) << 31);
}

} // namespace

qzDisassemblyHierarchyBuilder::qzDisassemblyHierarchyBuilder(qzDisassemblyHierarchy& hierarchy,
                                                             const qzContactDiagram& diagram,
                                                             std::uint32_t noThreads)
    : mHierarchy(hierarchy), mGroups(hierarchy.getMeshGroups()), mDiagram(diagram),
      mMetadata(hierarchy.getNoNodes(), tTreeNodeMetadata{0, 0, 0, {0, 0}}),
      mGroupScratch(mGroups.getNoGroups(), 0), mGroupDirections(mGroups.getNoGroups()),
      mThreads(noThreads), mSolvers(noThreads), mTester(std::make_shared<qzSplitDirectionTester>()),
      mPool(std::make_shared<qzMiniThreadPool<qzSplitDirectionTester>>(*mTester, noThreads, nullptr)),
      mNoThreads(noThreads) {
  buildDynamicGraph();
  fillEdgeDisassemblyDirectionData();
  // The per-group lists read the allowed lists, which exist only now.
  initializePerGroupDirections();
}

// The memberwise copy shares the tester, the pool and any solvers and best assignments already
// created, as they are held through shared pointers.
qzDisassemblyHierarchyBuilder::qzDisassemblyHierarchyBuilder(
    const qzDisassemblyHierarchyBuilder& other) = default;

qzDisassemblyHierarchyBuilder::~qzDisassemblyHierarchyBuilder() = default;

void qzDisassemblyHierarchyBuilder::buildDynamicGraph() {
  mEdges.resize(mDiagram.getNoContacts());
  for (std::uint32_t i = 0; i < mEdges.size(); ++i) {
    tDynamicEdgeData& edge = mEdges[i];
    const qzContactDiagram::tContactEdge& contact = mDiagram.getEdgeData(i);
    edge.mGroupA = contact.mFirstGroupId;
    edge.mGroupB = contact.mSecondGroupId;
    edge.mConstraintId = i;
    edge.mDistant = false;
    edge.mDirections = mDiagram.getDisassemblyDirections(i);
    edge.mIdsOrPenalties.resize(edge.mDirections.size(), 0);
    const Wm4::Vector3<float>& point = mDiagram.getContactPoint(i);
    for (int k = 0; k < 3; ++k) edge.mContactPoint[k] = point[k];
  }
  initializePerGroupDirections();
}

// Marks a group by direction table from both ends of each contact edge, dropping the sense.
// Reading the table row by row gives every group an ascending list without duplicates. Distant
// edges add nothing.
void qzDisassemblyHierarchyBuilder::initializePerGroupDirections() {
  const std::uint32_t noDirections = mDiagram.getNoDirections();
  std::vector<bool> marked(std::size_t(mGroups.getNoGroups()) * noDirections, false);
  for (const tDynamicEdgeData& edge : mEdges) {
    if (edge.mDistant) continue;
    for (std::uint32_t id : edge.mAllowedIds) {
      marked[std::size_t(edge.mGroupA) * noDirections + (id & kIndexMask)] = true;
      marked[std::size_t(edge.mGroupB) * noDirections + (id & kIndexMask)] = true;
    }
  }
  for (std::uint32_t g = 0; g < mGroups.getNoGroups(); ++g) {
    mGroupDirections[g].clear();
    for (std::uint32_t d = 0; d < noDirections; ++d)
      if (marked[std::size_t(g) * noDirections + d]) mGroupDirections[g].push_back(d);
  }
}

// Extends each contact's own directions with other diagram directions that fit the same freedom of
// motion. Up to three mutually orthogonal directions of the contact serve as a basis, and a
// candidate is judged by its components along them.
void qzDisassemblyHierarchyBuilder::fillEdgeDisassemblyDirectionData() {
  const double s = std::sin(double(mDiagram.getAngleTolerance()) * 3.141592653589793 / 180.0);
  const std::uint32_t noDirections = mDiagram.getNoDirections();
  std::vector<bool> taken(noDirections, false);
  for (std::uint32_t i = 0; i < mEdges.size(); ++i) {
    tDynamicEdgeData& edge = mEdges[i];
    if (edge.mDistant) continue;
    edge.mDirections = mDiagram.getDisassemblyDirections(i);
    const std::vector<std::uint32_t>& diagramIds = mDiagram.getDisassemblyDirectionIds(i);
    edge.mIdsOrPenalties.resize(diagramIds.size());
    for (std::size_t k = 0; k < diagramIds.size(); ++k) {
      edge.mIdsOrPenalties[k] = fromDiagramId(diagramIds[k]);
      // Marks the index without its sense, so the loop below adds neither sense of a direction the
      // contact already lists.
      taken[diagramIds[k] >> 1] = true;
    }

    Wm4::Vector3<double> basis[3];
    bool twoSided[3] = {false, false, false};
    std::uint32_t noBasis = 0;
    for (const Wm4::Vector3<double>& direction : edge.mDirections) {
      bool orthogonal = true;
      for (std::uint32_t j = 0; j < noBasis; ++j) {
        const double dot = direction.Dot(basis[j]);
        orthogonal &= std::abs(dot) <= 0.01;
        // A direction opposite to a basis vector means the contact can slide both ways along it,
        // so that axis puts no sign limit on candidates.
        if (dot < -0.99) twoSided[j] = true;
      }
      if (orthogonal && noBasis < 3) basis[noBasis++] = direction;
    }

    // The contact's own ids must stay at the front: testDirection gives the first entry's index a
    // lower penalty.
    edge.mAllowedIds = edge.mIdsOrPenalties;
    for (std::uint32_t t = 0; t < noDirections && noBasis > 0; ++t) {
      if (taken[t]) continue;
      const Wm4::Vector3<double>& candidate = mDiagram.getDirectionFromId(t);
      double c[3] = {0.0, 0.0, 0.0};
      double inSpan = 0.0;
      for (std::uint32_t j = 0; j < noBasis; ++j) {
        c[j] = candidate.Dot(basis[j]);
        inSpan += c[j] * c[j];
      }
      // For unit vectors, 1 - inSpan is the squared sine of the angle between the candidate and
      // the span. Three basis vectors span all of space, so the test is then skipped.
      if (noBasis < 3 && 1.0 - inSpan > s * s) continue;
      bool positive = true;
      bool negative = true;
      for (std::uint32_t j = 0; j < noBasis; ++j) {
        // With a 5 degree tolerance s is about 0.087. A component of 0.6 on a one-sided axis
        // allows only the forward sense, while 0.05 rules out neither.
        if (twoSided[j]) continue;
        positive &= !(c[j] < -s);
        negative &= !(c[j] > s);
      }
      if (positive) edge.mAllowedIds.push_back(t);
      if (negative) edge.mAllowedIds.push_back(t | kOpposite);
    }
    // Resets just the entries this edge set, so the shared vector is all false again for the next
    // edge.
    for (std::uint32_t id : diagramIds) taken[id >> 1] = false;
  }
}

void qzDisassemblyHierarchyBuilder::setNoDistantConstraints(std::uint32_t count) {
  if (count != 0) mEdges.reserve(mEdges.size() + count);
}

void qzDisassemblyHierarchyBuilder::pushDistantConstraint(std::uint32_t a, std::uint32_t b,
                                                          const std::vector<std::uint32_t>& penalties,
                                                          std::vector<std::uint32_t>& ids) {
  tDynamicEdgeData edge;
  edge.mGroupA = a;
  edge.mGroupB = b;
  edge.mConstraintId = std::uint32_t(mEdges.size());
  edge.mDistant = true;
  // Penalties are matched to ids by position: extra ones are cut and absent ones become 0, so 3
  // ids with penalties {4} give {4, 0, 0}.
  edge.mIdsOrPenalties.assign(penalties.begin(),
                              penalties.begin() + std::ptrdiff_t(std::min(penalties.size(), ids.size())));
  edge.mIdsOrPenalties.resize(ids.size(), 0);
  // Takes over the caller's list and leaves ids empty, which is why its size is used before this
  // point.
  edge.mAllowedIds.swap(ids);
  mEdges.push_back(std::move(edge));
}

void qzDisassemblyHierarchyBuilder::initSolver() {
  const std::uint32_t noGroups = mGroups.getNoGroups();
  const std::uint32_t noEdges = std::uint32_t(mEdges.size());
  for (std::uint32_t t = 0; t < mNoThreads; ++t) {
    if (!mSolvers[t]) mSolvers[t] = std::make_shared<qz2SATSolver>(noGroups, noEdges);
    if (!mThreads[t].mBestAssignment) mThreads[t].mBestAssignment = std::make_shared<qz2SATState>(noGroups);
    mThreads[t].mChanges.resize(noEdges);
  }
  for (const tDynamicEdgeData& edge : mEdges)
    for (const auto& solver : mSolvers)
      solver->addNewConstraint(edge.mConstraintId, edge.mGroupA, edge.mGroupB, !edge.mDistant);
  // The root owns all edges and has no reference node. For 6 groups and 4 edges its solver range
  // is {0, 14}.
  mMetadata[0] = {kNone, 0, noEdges, {0, noGroups + 2 * noEdges}};
}

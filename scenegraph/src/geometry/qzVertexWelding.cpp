// Welding through hashed grids. Two positions closer than v on every axis
// share a cell of width 2v in at least one of the eight grids shifted by v
// along any combination of axes, so comparing only positions of equal cell
// keys finds every pair closer than v. Keys are sorted with a stable
// least-significant-byte-first radix sort (four counting passes), so equal
// keys stay in position order and the result is the same on every run.
//
// Within a run of equal keys every vertex, in order, absorbs into its group
// each group that has a later vertex of the run closer than v. Short runs
// compare pairs; a long one (many vertices in one cell: a part whose
// vertices collapsed to nearly one point) asks a k-d tree of its later
// vertices, which passes over whole boxes that are out of reach or already
// in the asking vertex's group. The groups absorbed per vertex are the same
// either way, and so are the names and the output.

#include "qzVertexWelding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace qz::geometry {

namespace {

using tVector = Wm4::Vector3<float>;

std::uint32_t mix(std::uint32_t c) {
  const std::uint32_t t = c ^ (c >> 4);
  const std::uint32_t u = (t ^ 0xDEADBEEFu) + (t << 5);
  return u ^ (u >> 11);
}

// The cell coordinate truncated toward zero to 64 bits, of which the low 32
// are used; values beyond the 64-bit range (a tiny distance over a large
// box) saturate instead of overflowing, which only makes cells coincide.
std::uint32_t cell(double value) {
  constexpr double kLimit = 9.2e18;
  if (!(value > -kLimit)) value = -kLimit;
  if (!(value < kLimit)) value = kLimit;
  return std::uint32_t(std::uint64_t(std::int64_t(value)));
}

bool sameBits(const tVector& a, const tVector& b) {
  const float x[3] = {a[0], a[1], a[2]}, y[3] = {b[0], b[1], b[2]};
  return std::memcmp(x, y, sizeof(x)) == 0;
}

// Groups keep a name (the vertex number that names them) apart from the
// storage of their members, so that merging moves the smaller member list
// while the group keeps the name the merge gives it.
class Groups {
public:
  explicit Groups(std::size_t count) : mSlotOf(count), mName(count), mMembers(count) {
    for (std::size_t i = 0; i < count; ++i) {
      mSlotOf[i] = std::uint32_t(i);
      mName[i] = std::uint32_t(i);
      mMembers[i].assign(1, std::uint32_t(i));
    }
  }
  std::uint32_t slot(std::uint32_t vertex) const { return mSlotOf[vertex]; }
  /// Group `from` joins group `into`, which keeps its name.
  void merge(std::uint32_t into, std::uint32_t from) {
    const std::uint32_t name = mName[into];
    if (mMembers[into].size() < mMembers[from].size()) std::swap(into, from);
    for (const std::uint32_t v : mMembers[from]) mSlotOf[v] = into;
    mMembers[into].insert(mMembers[into].end(), mMembers[from].begin(), mMembers[from].end());
    mMembers[from].clear();
    mMembers[from].shrink_to_fit();
    mName[into] = name;
  }
  std::uint32_t name(std::uint32_t slot) const { return mName[slot]; }
  std::size_t size(std::uint32_t slot) const { return mMembers[slot].size(); }
  bool empty(std::uint32_t slot) const { return mMembers[slot].empty(); }

private:
  std::vector<std::uint32_t> mSlotOf;
  std::vector<std::uint32_t> mName;
  std::vector<std::vector<std::uint32_t>> mMembers;
};

// Runs up to this length compare all pairs.
constexpr std::size_t kShortRun = 32;
constexpr std::uint32_t kLeafSize = 8;

// The vertices of one long run, each asking in run order about those after
// it. Each node keeps its box, the last run position among its vertices (a
// node whose vertices have all asked is passed over), and, once known, a
// vertex whose group all its later vertices share. Boxes are pruned with a
// margin well above the rounding of the float distance test, so no pair that
// test accepts is ever passed over.
class RunTree {
public:
  RunTree(const std::vector<tVector>& positions, float distance)
      : mPositions(positions), mDistance(distance), mFar(square(double(distance) * (1.0 + 1e-5))),
        mNear(square(double(distance) * (1.0 - 1e-5))) {}

  /// The run's vertices, in run order.
  void build(const std::vector<std::uint32_t>& run) {
    mRun = &run;
    const auto length = std::uint32_t(run.size());
    mLocal.resize(length);
    mItems.resize(length);
    for (std::uint32_t i = 0; i < length; ++i) {
      mLocal[i] = mPositions[run[i]];
      mItems[i] = i;
    }
    mNodes.clear();
    mNodes.push_back(Node{0, length});
    bound(mNodes[0]);
    // Split in place, children after their parent, without recursion. The
    // split axis follows a box that each split only narrows; the boxes are
    // made tight afterwards, children first.
    for (std::size_t n = 0; n < mNodes.size(); ++n) {
      const Node node = mNodes[n];
      if (node.end - node.begin <= kLeafSize) continue;
      int axis = 0;
      for (int a = 1; a < 3; ++a)
        if (node.high[a] - node.low[a] > node.high[axis] - node.low[axis]) axis = a;
      const std::uint32_t middle = node.begin + (node.end - node.begin) / 2;
      std::nth_element(mItems.begin() + node.begin, mItems.begin() + middle, mItems.begin() + node.end,
                       [&](std::uint32_t x, std::uint32_t y) { return mLocal[x][axis] < mLocal[y][axis]; });
      const float split = mLocal[mItems[middle]][axis];
      Node left{node.begin, middle, std::uint32_t(n)}, right{middle, node.end, std::uint32_t(n)};
      std::copy(node.low, node.low + 3, left.low);
      std::copy(node.high, node.high + 3, left.high);
      std::copy(node.low, node.low + 3, right.low);
      std::copy(node.high, node.high + 3, right.high);
      left.high[axis] = right.low[axis] = split;
      mNodes[n].left = std::uint32_t(mNodes.size());
      mNodes.push_back(left);
      mNodes.push_back(right);
    }
    for (std::size_t n = mNodes.size(); n-- > 0;) {
      Node& node = mNodes[n];
      if (node.left == kNone) {
        bound(node);
        for (std::uint32_t i = node.begin; i < node.end; ++i) node.last = std::max(node.last, mItems[i]);
        continue;
      }
      const Node &a = mNodes[node.left], &b = mNodes[node.left + 1];
      for (int k = 0; k < 3; ++k) {
        node.low[k] = std::min(a.low[k], b.low[k]);
        node.high[k] = std::max(a.high[k], b.high[k]);
      }
      node.last = std::max(a.last, b.last);
    }
  }

  /// Absorbs into the group of the vertex at run position `asking` every
  /// group with a vertex after it closer than the distance.
  void absorbNear(std::uint32_t asking, Groups& groups) {
    const std::uint32_t vertex = (*mRun)[asking];
    const tVector& p = mPositions[vertex];
    mStack.assign(1, 0);
    while (!mStack.empty()) {
      const std::uint32_t n = mStack.back();
      mStack.pop_back();
      const Node& node = mNodes[n];
      if (node.last <= asking || minDistance2(node, p) > mFar) continue;
      if (node.uniform != kNone) {
        const std::uint32_t group = groups.slot(node.uniform);
        if (group == groups.slot(vertex)) continue;
        if (maxDistance2(node, p) < mNear) {
          groups.merge(groups.slot(vertex), group);
          continue;
        }
      }
      if (node.left != kNone) {
        mStack.push_back(node.left);
        mStack.push_back(node.left + 1);
        continue;
      }
      for (std::uint32_t i = node.begin; i < node.end; ++i) {
        if (mItems[i] <= asking) continue;
        const std::uint32_t from = groups.slot((*mRun)[mItems[i]]);
        if (from != groups.slot(vertex) && (p - mLocal[mItems[i]]).Length() < mDistance)
          groups.merge(groups.slot(vertex), from);
      }
      markUniform(n, asking, groups);
    }
  }

private:
  static constexpr std::uint32_t kNone = ~std::uint32_t(0);
  struct Node {
    std::uint32_t begin, end;
    std::uint32_t parent = kNone;
    std::uint32_t left = kNone; // the right child follows it
    std::uint32_t last = 0;
    std::uint32_t uniform = kNone;
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  };

  static double square(double x) { return x * x; }

  void bound(Node& node) const {
    const tVector& first = mLocal[mItems[node.begin]];
    for (int a = 0; a < 3; ++a) node.low[a] = node.high[a] = first[a];
    for (std::uint32_t i = node.begin + 1; i < node.end; ++i)
      for (int a = 0; a < 3; ++a) {
        node.low[a] = std::min(node.low[a], mLocal[mItems[i]][a]);
        node.high[a] = std::max(node.high[a], mLocal[mItems[i]][a]);
      }
  }
  static double minDistance2(const Node& node, const tVector& p) {
    double sum = 0;
    for (int a = 0; a < 3; ++a) {
      const double below = double(node.low[a]) - p[a], above = double(p[a]) - node.high[a];
      if (below > 0) sum += below * below;
      else if (above > 0) sum += above * above;
    }
    return sum;
  }
  static double maxDistance2(const Node& node, const tVector& p) {
    double sum = 0;
    for (int a = 0; a < 3; ++a) sum += square(std::max(double(p[a]) - node.low[a], double(node.high[a]) - p[a]));
    return sum;
  }

  // A leaf whose vertices after `asking` share a group says so (they only
  // become fewer and their groups only merge, so it stays true), and so does
  // every ancestor whose two halves then share it.
  void markUniform(std::uint32_t leaf, std::uint32_t asking, const Groups& groups) {
    const Node& node = mNodes[leaf];
    std::uint32_t shared = kNone;
    for (std::uint32_t i = node.begin; i < node.end; ++i) {
      if (mItems[i] <= asking) continue;
      const std::uint32_t vertex = (*mRun)[mItems[i]];
      if (shared == kNone) shared = vertex;
      else if (groups.slot(vertex) != groups.slot(shared)) return;
    }
    mNodes[leaf].uniform = shared;
    for (std::uint32_t n = node.parent; n != kNone; n = mNodes[n].parent) {
      const Node &left = mNodes[mNodes[n].left], &right = mNodes[mNodes[n].left + 1];
      const bool leftLater = left.last > asking, rightLater = right.last > asking;
      const std::uint32_t a = leftLater ? left.uniform : right.uniform;
      const std::uint32_t b = rightLater ? right.uniform : left.uniform;
      if (a == kNone || b == kNone || groups.slot(a) != groups.slot(b)) return;
      mNodes[n].uniform = a;
    }
  }

  const std::vector<tVector>& mPositions;
  float mDistance;
  double mFar, mNear;
  const std::vector<std::uint32_t>* mRun = nullptr;
  std::vector<tVector> mLocal;        // the run's positions, in run order
  std::vector<std::uint32_t> mItems; // run positions
  std::vector<Node> mNodes;
  std::vector<std::uint32_t> mStack;
};

bool finite(const tVector& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

} // namespace

WeldGroups weldPositions(const std::vector<tVector>& positions, const tVector& low, float distance) {
  const std::size_t count = positions.size();
  Groups groups(count);
  const float factor = 0.5f / distance;
  if (distance > 0.0f && std::isfinite(distance) && std::isfinite(factor) && count > 1) {
    std::vector<std::uint32_t> keys(count), order(count), other(count), run;
    RunTree tree(positions, distance);
    for (int pass = 0; pass < 8; ++pass) {
      const float shift[3] = {(pass & 1) ? distance : 0.0f, (pass & 2) ? distance : 0.0f,
                              (pass & 4) ? distance : 0.0f};
      for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t c[3];
        for (int a = 0; a < 3; ++a) c[a] = cell(double((positions[i][a] - low[a] + shift[a]) * factor));
        keys[i] = std::rotl(mix(c[2]), 16) ^ std::rotl(mix(c[1]), 8) ^ mix(c[0]);
      }
      for (std::size_t i = 0; i < count; ++i) order[i] = std::uint32_t(i);
      for (int byte = 0; byte < 4; ++byte) {
        std::array<std::uint32_t, 256> histogram{};
        const int at = 8 * byte;
        for (const std::uint32_t v : order) ++histogram[(keys[v] >> at) & 0xFFu];
        std::uint32_t offset = 0;
        for (std::uint32_t& h : histogram) {
          const std::uint32_t n = h;
          h = offset;
          offset += n;
        }
        for (const std::uint32_t v : order) other[histogram[(keys[v] >> at) & 0xFFu]++] = v;
        order.swap(other);
      }
      for (std::size_t begin = 0; begin < count;) {
        std::size_t end = begin + 1;
        while (end < count && keys[order[end]] == keys[order[begin]]) ++end;
        if (end - begin > kShortRun) {
          // A position that is not finite is closer than v to none: it
          // stays out of the tree, whose boxes could not hold it.
          run.clear();
          for (std::size_t c = begin; c < end; ++c)
            if (finite(positions[order[c]])) run.push_back(order[c]);
          if (run.size() > 1) tree.build(run);
          for (std::uint32_t c = 0; c + 1 < run.size(); ++c)
            if (c == 0 || !sameBits(positions[run[c]], positions[run[c - 1]])) tree.absorbNear(c, groups);
          begin = end;
          continue;
        }
        for (std::size_t c = begin; c + 1 < end; ++c) {
          const std::uint32_t vertex = order[c];
          // A vertex at exactly the position of the one before it in the
          // run has nothing left to weld: that one's group took it and every
          // later vertex within reach of the position. Skipping it keeps a
          // run of collapsed vertices linear instead of quadratic.
          if (c > begin && sameBits(positions[vertex], positions[order[c - 1]])) continue;
          // The group of c absorbs; its slot may move when it does.
          for (std::size_t d = c + 1; d < end; ++d) {
            const std::uint32_t from = groups.slot(order[d]);
            if (from != groups.slot(vertex)) {
              const tVector gap = positions[vertex] - positions[order[d]];
              if (gap.Length() < distance) groups.merge(groups.slot(vertex), from);
            }
          }
        }
        begin = end;
      }
    }
  }
  // Output vertices in increasing order of group name.
  std::vector<std::int32_t> outputOfName(count, -1);
  for (std::uint32_t s = 0; s < count; ++s)
    if (!groups.empty(s)) outputOfName[groups.name(s)] = 0;
  std::int32_t outputs = 0;
  for (std::int32_t& n : outputOfName)
    if (n == 0) n = outputs++;
  WeldGroups result;
  result.outputOf.resize(count);
  result.means.assign(std::size_t(outputs), tVector(0.0f, 0.0f, 0.0f));
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t s = groups.slot(std::uint32_t(i));
    const std::int32_t out = outputOfName[groups.name(s)];
    result.outputOf[i] = out;
    result.means[std::size_t(out)] += positions[i] * (1.0f / float(groups.size(s)));
  }
  return result;
}

} // namespace qz::geometry

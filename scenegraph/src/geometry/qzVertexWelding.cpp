// Welding through hashed grids. Two positions closer than v on every axis
// share a cell of width 2v in at least one of the eight grids shifted by v
// along any combination of axes, so comparing only positions of equal cell
// keys finds every pair closer than v. Keys are sorted with a stable
// least-significant-byte-first radix sort (four counting passes), so equal
// keys stay in position order and the result is the same on every run.

#include "qzVertexWelding.h"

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

} // namespace

WeldGroups weldPositions(const std::vector<tVector>& positions, const tVector& low, float distance) {
  const std::size_t count = positions.size();
  Groups groups(count);
  const float factor = 0.5f / distance;
  if (distance > 0.0f && std::isfinite(distance) && std::isfinite(factor) && count > 1) {
    std::vector<std::uint32_t> keys(count), order(count), other(count);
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
        for (std::size_t c = begin; c + 1 < end; ++c) {
          // A vertex at exactly the position of the one before it in the
          // run has nothing left to weld: that one's group took it and every
          // later vertex within reach of the position. Skipping it keeps a
          // run of collapsed vertices linear instead of quadratic.
          if (c > begin && sameBits(positions[order[c]], positions[order[c - 1]])) continue;
          // The group of c absorbs; its slot may move when it does.
          for (std::size_t d = c + 1; d < end; ++d) {
            const std::uint32_t from = groups.slot(order[d]);
            if (from != groups.slot(order[c])) {
              const tVector gap = positions[order[c]] - positions[order[d]];
              if (gap.Length() < distance) groups.merge(groups.slot(order[c]), from);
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

#include <LumerisPlugin/LowDefVertexWelder.h>

#include "SoftFeedValues.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace kv::client {

namespace {

constexpr std::uint32_t kQuantisationSteps = 262143; // 18 bits
constexpr std::uint32_t kValueBits = 0xFFFFFFu;       // 24 bits of fog and u
constexpr std::uint32_t kIndexBits = 26;
constexpr std::uint64_t kIndexMask = (std::uint64_t(1) << kIndexBits) - 1;
// Vertex numbers stay below 2^26: the bits above mark a representative's
// mRemap entry as holding the mean of its group, then as a new number.
constexpr std::uint32_t kMeaned = 0x40000000u;
constexpr std::uint32_t kNumbered = 0x80000000u;
constexpr std::uint32_t kNumberBits = std::uint32_t(kIndexMask);

/// (coordinate - minimum) x scale truncated to 18 bits; a non-finite
/// coordinate or product quantises to 0.
std::uint64_t quantise(float coordinate, double minimum, double scale) {
  const double value = (double(coordinate) - minimum) * scale;
  if (!std::isfinite(value) || !(value > 0.0)) return 0;
  return std::uint64_t(std::min(value, double(kQuantisationSteps)));
}

constexpr unsigned kDigitBits = 11;
constexpr unsigned kDigits = (128 - kIndexBits + kDigitBits - 1) / kDigitBits;
constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;

/// Digit d of a key: bits 26 + 11 d and up of the 128-bit value.
std::uint32_t digit(std::uint64_t high, std::uint64_t low, unsigned d) {
  const unsigned bit = kIndexBits + d * kDigitBits;
  if (bit >= 64) return std::uint32_t(high >> (bit - 64)) & kDigitMask;
  if (bit + kDigitBits <= 64) return std::uint32_t(low >> bit) & kDigitMask;
  return std::uint32_t((low >> bit) | (high << (64 - bit))) & kDigitMask;
}

} // namespace

LowDefVertexWelder::~LowDefVertexWelder() {
  soft::releaseInParts(mKeys.get(), mKeyCapacity * sizeof(tKey));
  soft::releaseInParts(mSorted.get(), mSorted ? mKeyCapacity * sizeof(tKey) : 0);
  soft::releaseInParts(mRemap.get(), mRemapCapacity * sizeof(std::uint32_t));
}

// The keys are made in ascending index order and the index bits are unique,
// so a stable sort on the bits above them orders them in full. Least
// significant digit first; a digit that all keys share is skipped.
void LowDefVertexWelder::reserveKeys(std::size_t count) {
  if (count <= mKeyCapacity) return;
  mKeys.reset(new tKey[count]);
  mSorted.reset();
  mKeyCapacity = count;
}

void LowDefVertexWelder::sortKeys(std::size_t count) {
  if (!mSorted) mSorted.reset(new tKey[mKeyCapacity]);
  std::vector<std::uint32_t> histograms(std::size_t(kDigits) << kDigitBits, 0u);
  for (std::size_t i = 0; i < count; ++i)
    for (unsigned d = 0; d < kDigits; ++d)
      ++histograms[(std::size_t(d) << kDigitBits) + digit(mKeys[i].high, mKeys[i].low, d)];
  for (unsigned d = 0; d < kDigits; ++d) {
    std::uint32_t* histogram = histograms.data() + (std::size_t(d) << kDigitBits);
    if (histogram[digit(mKeys[0].high, mKeys[0].low, d)] == count) continue;
    std::uint32_t offset = 0;
    for (std::uint32_t b = 0; b <= kDigitMask; ++b) {
      const std::uint32_t n = histogram[b];
      histogram[b] = offset;
      offset += n;
    }
    for (std::size_t i = 0; i < count; ++i) mSorted[histogram[digit(mKeys[i].high, mKeys[i].low, d)]++] = mKeys[i];
    mKeys.swap(mSorted);
  }
}

bool LowDefVertexWelder::fogRunsAreContiguous(std::size_t count, std::uint32_t parts) const {
  // One bit per 24-bit fog value, set where a run of it ends: the runs are
  // contiguous when no value ends two. Each run ends at one index, so the
  // parts look at the ends within their own ranges, whatever the split.
  std::vector<std::uint64_t> ended(std::size_t(1) << (24 - 6), 0);
  std::vector<std::uint8_t> twice(parts, 0);
  soft::forEachRange(count, parts, [&](std::uint32_t part, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end && !twice[part]; ++i) {
      const std::uint32_t fog = fogOf(mKeys[i]);
      if (i + 1 < count && fogOf(mKeys[i + 1]) == fog) continue;
      const std::uint64_t bit = std::uint64_t(1) << (fog & 63);
      if (__atomic_fetch_or(&ended[fog >> 6], bit, __ATOMIC_RELAXED) & bit) twice[part] = 1;
    }
  });
  return std::find(twice.begin(), twice.end(), 1) == twice.end();
}

void LowDefVertexWelder::groupWithinFogRuns(const qz::qzVertexBuffer& vertices, std::size_t count,
                                            std::uint32_t parts) {
  // Parts of whole fog runs: each part's first bound moves on to the start
  // of the next run. A run's vertices, representative and mean are its own.
  std::vector<std::size_t> bounds(std::size_t(parts) + 1, count);
  bounds[0] = 0;
  for (std::uint32_t part = 1; part < parts; ++part) {
    std::size_t at = std::max(bounds[part - 1], std::size_t(std::uint64_t(count) * part / parts));
    while (at > 0 && at < count && fogOf(mKeys[at]) == fogOf(mKeys[at - 1])) ++at;
    bounds[part] = at;
  }
  if (mRunScratch.size() < parts) mRunScratch.resize(parts);
  soft::forEachRange(parts, parts, [&](std::uint32_t, std::size_t from, std::size_t to) {
    for (std::size_t part = from; part < to; ++part)
      groupRuns(vertices, bounds[part], bounds[part + 1], mRunScratch[part]);
  });
}

void LowDefVertexWelder::putMean(tKey& entry, const double sum[3], std::uint32_t members) {
  float mean[3];
  for (int a = 0; a < 3; ++a) mean[a] = float(sum[a] / double(members));
  static_assert(sizeof(mean) <= sizeof(tKey));
  std::memcpy(&entry, mean, sizeof(mean));
}

void LowDefVertexWelder::groupRuns(const qz::qzVertexBuffer& vertices, std::size_t begin, std::size_t end,
                                   tRunScratch& scratch) {
  constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::vector<std::uint32_t>& table = scratch.table;
  std::vector<tGroup>& groups = scratch.groups;
  for (std::size_t first = begin; first < end;) {
    const std::uint32_t fog = fogOf(mKeys[first]);
    std::size_t last = first + 1;
    while (last < end && fogOf(mKeys[last]) == fog) ++last;
    // An open-addressed table of the run's distinct keys, at most half full.
    std::size_t slots = 16;
    while (slots < 2 * (last - first)) slots *= 2;
    table.assign(slots, kEmpty);
    groups.clear();
    for (std::size_t i = first; i < last; ++i) {
      const tKey& key = mKeys[i];
      const std::uint64_t mixed = (key.high ^ (key.low >> kIndexBits) * 0x9E3779B97F4A7C15ull) * 0xD6E8FEB86659FD93ull;
      std::size_t slot = std::size_t(mixed >> 32) & (slots - 1);
      while (table[slot] != kEmpty && !sameVertex(mKeys[groups[table[slot]].representative], key))
        slot = (slot + 1) & (slots - 1);
      const Wm4::Vector3<float> p = vertices.Position3(int(i));
      if (table[slot] == kEmpty) {
        table[slot] = std::uint32_t(groups.size());
        groups.push_back({std::uint32_t(i), 1, {double(p[0]), double(p[1]), double(p[2])}});
        mRemap[i] = std::uint32_t(i);
        continue;
      }
      tGroup& group = groups[table[slot]];
      ++group.members;
      for (int a = 0; a < 3; ++a) group.sum[a] += double(p[a]);
      mRemap[i] = group.representative;
    }
    for (const tGroup& group : groups) {
      if (group.members == 1) continue;
      putMean(mKeys[group.representative], group.sum, group.members);
      mRemap[group.representative] |= kMeaned;
    }
    first = last;
  }
}

void LowDefVertexWelder::groupBySortedKeys(const qz::qzVertexBuffer& vertices, std::size_t count) {
  sortKeys(count);
  // Each run of equal keys above the index bits: the first (smallest) index
  // represents it and takes the mean position.
  for (std::size_t r = 0; r < count;) {
    const std::uint32_t representative = std::uint32_t(mKeys[r].low & kIndexMask);
    std::size_t end = r + 1;
    while (end < count && sameVertex(mKeys[r], mKeys[end])) ++end;
    mRemap[representative] = representative;
    if (end - r > 1) {
      double sum[3] = {0.0, 0.0, 0.0};
      for (std::size_t k = r; k < end; ++k) {
        const std::uint32_t vertex = std::uint32_t(mKeys[k].low & kIndexMask);
        mRemap[vertex] = representative;
        const Wm4::Vector3<float> p = vertices.Position3(int(vertex));
        for (int a = 0; a < 3; ++a) sum[a] += double(p[a]);
      }
      putMean(mSorted[representative], sum, std::uint32_t(end - r));
      mRemap[representative] |= kMeaned;
    }
    r = end;
  }
}

std::uint32_t LowDefVertexWelder::weldVertices(const qz::qzVertexBuffer& vertices, const qz::qzIndexBuffer& indices,
                                               tWelded& welded) {
  welded = tWelded();
  const std::int32_t signedCount = vertices.GetVertexQuantity();
  if (signedCount <= 0) return 0;
  const std::uint32_t vertexCount = std::uint32_t(signedCount);
  const qz::qzAttributes& layout = vertices.GetAttributes();
  if (vertexCount >= kMaxVertices || vertices.getDataByte() == nullptr || !layout.HasPosition() ||
      indices.GetIndexType() != qz::qzIndexBuffer::IBT_32 || (indices.GetIndexQuantity() > 0 && indices.getData() == nullptr))
    return vertexCount;
  const std::int32_t indexCount = std::max(indices.GetIndexQuantity(), 0);
  const std::int32_t* indexData = indices.getData();
  // The passes over vertices and indices run in parts on several threads;
  // each part writes its own entries, and what the parts gather (the box,
  // the checks) is joined after them, the same whatever the split.
  const std::uint32_t parts = soft::preparationParts(vertexCount);
  std::vector<std::uint8_t> outside(parts, 0);
  soft::forEachRange(std::size_t(indexCount), parts, [&](std::uint32_t part, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end && !outside[part]; ++i)
      if (indexData[i] < 0 || std::uint32_t(indexData[i]) >= vertexCount) outside[part] = 1;
  });
  if (std::find(outside.begin(), outside.end(), 1) != outside.end()) return vertexCount;

  const auto isRepresentative = [&](std::size_t i) { return (mRemap[i] & kNumberBits) == std::uint32_t(i); };
  // The box of the positions; a NaN coordinate leaves it as it is.
  using tBox = std::array<double, 6>;
  std::vector<tBox> boxes(parts, tBox{INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY});
  soft::forEachRange(vertexCount, parts, [&](std::uint32_t part, std::size_t begin, std::size_t end) {
    tBox& box = boxes[part];
    for (std::size_t i = begin; i < end; ++i) {
      const Wm4::Vector3<float>& p = vertices.Position3(int(i));
      for (int a = 0; a < 3; ++a) {
        if (std::isnan(p[a])) continue;
        box[a] = std::min(box[a], double(p[a]));
        box[a + 3] = std::max(box[a + 3], double(p[a]));
      }
    }
  });
  std::array<double, 3> minimum{INFINITY, INFINITY, INFINITY};
  std::array<double, 3> maximum{-INFINITY, -INFINITY, -INFINITY};
  for (const tBox& box : boxes)
    for (int a = 0; a < 3; ++a) {
      minimum[a] = std::min(minimum[a], box[a]);
      maximum[a] = std::max(maximum[a], box[a + 3]);
    }
  double extent = 0.0;
  for (int a = 0; a < 3; ++a) {
    if (minimum[a] > maximum[a]) minimum[a] = maximum[a] = 0.0;
    extent = std::max(extent, maximum[a] - minimum[a]);
  }
  // An infinite coordinate makes the box's extent infinite: scale 0.
  const double scale = (extent > 0.0 && std::isfinite(extent)) ? double(kQuantisationSteps) / extent : 0.0;

  const bool hasFog = layout.HasFog();
  const bool hasU = layout.HasTCoord(0);
  reserveKeys(vertexCount);
  if (vertexCount > mRemapCapacity) {
    mRemap.reset(new std::uint32_t[vertexCount]);
    mRemapCapacity = vertexCount;
  }
  std::vector<std::uint8_t> wideParts(parts, 0);
  soft::forEachRange(vertexCount, parts, [&](std::uint32_t part, std::size_t begin, std::size_t end) {
    bool wide = false;
    for (std::size_t i = begin; i < end; ++i) {
      const Wm4::Vector3<float>& p = vertices.Position3(int(i));
      const std::uint32_t fogValue = hasFog ? soft::truncateToId(vertices.Fog1(int(i))) : 0u;
      const std::uint32_t uValue = hasU ? soft::truncateToId(vertices.TCoord1(0, int(i))) : 0u;
      wide |= fogValue > kValueBits || uValue > kValueBits;
      const std::uint64_t fog = fogValue & kValueBits;
      const std::uint64_t u = uValue & kValueBits;
      mKeys[i].high = quantise(p[0], minimum[0], scale) << 46 | quantise(p[1], minimum[1], scale) << 28 |
                      quantise(p[2], minimum[2], scale) << 10 | fog >> 14;
      mKeys[i].low = (fog & 0x3FFFu) << 50 | u << kIndexBits | i;
    }
    wideParts[part] = wide;
  });
  const bool wide = std::find(wideParts.begin(), wideParts.end(), 1) != wideParts.end();
  if (wide)
    qz::qzLogObject(qz::WARNING, "SoftwareFeed", qz::qzLog::editPtr())
        << "Low-definition model: instance or material values above 2^24 are welded on their low 24 bits";

  // Only vertices of one fog value (one instance) can merge. The builder
  // writes each instance's vertices together, so that they are grouped
  // run by run in small tables; a model whose instances interleave is
  // grouped through the sort of all its keys.
  const bool groupedInRuns = fogRunsAreContiguous(vertexCount, parts);
  if (groupedInRuns)
    groupWithinFogRuns(vertices, vertexCount, parts);
  else
    groupBySortedKeys(vertices, vertexCount);

  // New numbers in ascending order, a part's representatives after those of
  // the parts before it: each part counts its own, then copies them to their
  // places in the new array (its first touch spread over the threads), a
  // group's mean in place of its representative's position, and marks each
  // with its new number.
  std::vector<std::uint32_t> firsts(std::size_t(parts) + 1, 0u);
  soft::forEachRange(vertexCount, parts, [&](std::uint32_t part, std::size_t begin, std::size_t end) {
    std::uint32_t kept = 0;
    for (std::size_t i = begin; i < end; ++i) kept += isRepresentative(i) ? 1u : 0u;
    firsts[part + 1] = kept;
  });
  for (std::uint32_t part = 0; part < parts; ++part) firsts[part + 1] += firsts[part];
  const std::uint32_t weldedCount = firsts[parts];
  if (weldedCount == vertexCount) return vertexCount;
  const std::size_t stride = std::size_t(vertices.GetVertexSizeByte());
  std::unique_ptr<std::byte[]> array(new (std::nothrow) std::byte[std::size_t(weldedCount) * stride]);
  qz::qzPointer<qz::qzVertexBuffer> weldedVertices = new qz::qzVertexBuffer(layout, 0);
  // The welded indices are left unset here: the renumbering below writes
  // every one, and its parts make the fresh pages present on their threads.
  std::unique_ptr<std::byte[]> indexArray(
      indexCount > 0 ? new (std::nothrow) std::byte[std::size_t(indexCount) * sizeof(std::int32_t)] : nullptr);
  if (!array || weldedVertices->GetVertexSizeByte() != int(stride) || (indexCount > 0 && !indexArray))
    return vertexCount;
  qz::qzPointer<qz::qzIndexBuffer> weldedIndices = new qz::qzIndexBuffer();
  weldedIndices->setData(indexArray.release());
  weldedIndices->SetIndexQuantity(indexCount);
  const std::byte* from = vertices.getDataByte();
  std::byte* to = array.get();
  const std::size_t positionOffset = std::size_t(layout.GetPositionOffsetByte());
  const tKey* means = groupedInRuns ? mKeys.get() : mSorted.get();
  soft::forEachRange(vertexCount, parts, [&](std::uint32_t part, std::size_t begin, std::size_t end) {
    std::uint32_t next = firsts[part];
    for (std::size_t i = begin; i < end; ++i) {
      if (!isRepresentative(i)) continue;
      std::byte* vertex = to + std::size_t(next) * stride;
      std::memcpy(vertex, from + i * stride, stride);
      if (mRemap[i] & kMeaned) std::memcpy(vertex + positionOffset, &means[i], 3 * sizeof(float));
      mRemap[i] = next++ | kNumbered;
    }
  });
  // A merged vertex's entry still names its representative, numbered now.
  std::int32_t* renumbered = weldedIndices->getData();
  soft::forEachRange(std::size_t(indexCount), parts, [&](std::uint32_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      std::uint32_t target = mRemap[std::uint32_t(indexData[i])];
      if (!(target & kNumbered)) target = mRemap[target];
      renumbered[i] = std::int32_t(target & ~kNumbered);
    }
  });
  if (!weldedVertices->adoptVertexArray(array, int(weldedCount))) return vertexCount;
  welded.vertices = weldedVertices;
  welded.indices = weldedIndices;
  return weldedCount;
}

} // namespace kv::client

/*
 * Numbers the instances of one build graph so that equal parts in equal places share a class. The
 * constructor puts the records in (depth, parent id) order, which lets children() find the records
 * under a node by binary search. compute() walks down from the roots with its own stack,
 * multiplies local transformations into absolute ones and asks classOf() for a number for each
 * record it visits. The class map and both counters live in the object and carry over from record
 * to record, so the numbers depend on the walk order.
 */
#include "InstanceClasses.h"

#include "CopyPayload.h"

#include <qzPgDatabase/qzPostgreCopyStreamWriter.h>

#include <algorithm>
#include <cstring>

namespace kv::migration::step30 {

namespace {

using tTransformation = qz::qzGenericTransformation<float>;

// N counts bytes, not floats: 12 covers a translation of three floats, 36 a matrix of nine.
// Comparing bytes gives the map key a strict order even for NaN, and it keeps 0.0 and -0.0 apart.
template <std::size_t N> std::array<unsigned char, N> BytesOf(const float* values) {
  std::array<unsigned char, N> bytes;
  std::memcpy(bytes.data(), values, N);
  return bytes;
}

} // namespace

tTransformation InstanceClasses::DecodeTransformation(const std::vector<char>& bytes) {
  tTransformation transformation;
  float v[12] = {};
  // The length test also bounds the memcpy below, as v holds exactly 48 bytes.
  if (bytes.size() != 40 && bytes.size() != 48) return transformation;
  std::memcpy(v, bytes.data(), bytes.size());
  transformation.SetTranslate(tTransformation::tVector(v[0], v[1], v[2]));
  if (bytes.size() == 48) {
    transformation.SetMatrix(tTransformation::tMatrix3(v + 3, true));
    return transformation;
  }
  // Standard matrix of a unit quaternion. For example w = x = y = 0 and z = 1 gives the diagonal
  // -1, -1, 1, a half turn about z.
  const float w = v[3], x = v[4], y = v[5], z = v[6];
  const float rotation[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                             2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                             2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
  transformation.SetRotate(tTransformation::tMatrix3(rotation, true));
  transformation.SetScale(tTransformation::tVector(v[7], v[8], v[9]));
  return transformation;
}

InstanceClasses::InstanceClasses(std::vector<Record> records) : mRecords(std::move(records)) {
  const auto less = [](const Record& a, const Record& b) {
    return std::make_pair(a.mDepth, a.mParentId) < std::make_pair(b.mDepth, b.mParentId);
  };
  // The binary search of children() needs this order; the server sorts a
  // signed depth, which a negative value in the database breaks.
  if (!std::is_sorted(mRecords.begin(), mRecords.end(), less))
    std::stable_sort(mRecords.begin(), mRecords.end(), less);
}

// The depth is wider here than in the record, so asking for the children of a node at depth 65535
// searches for 65536 and finds nothing instead of wrapping round to the roots. No match gives
// begin equal to end.
std::pair<std::size_t, std::size_t> InstanceClasses::children(std::uint32_t depth,
                                                               std::int32_t parent) const {
  const auto less = [](const Record& record, const std::pair<std::uint32_t, std::int32_t>& key) {
    return std::make_pair(std::uint32_t(record.mDepth), record.mParentId) < key;
  };
  const auto greater = [](const std::pair<std::uint32_t, std::int32_t>& key, const Record& record) {
    return key < std::make_pair(std::uint32_t(record.mDepth), record.mParentId);
  };
  const auto key = std::make_pair(depth, parent);
  const auto begin = std::lower_bound(mRecords.begin(), mRecords.end(), key, less);
  const auto end = std::upper_bound(begin, mRecords.end(), key, greater);
  return {std::size_t(begin - mRecords.begin()), std::size_t(end - mRecords.begin())};
}

std::int32_t InstanceClasses::classOf(const Record& record, const tTransformation& absolute) {
  const tKey key{record.mPartId, BytesOf<12>(static_cast<const float*>(absolute.GetTranslate())),
                 BytesOf<36>(static_cast<const float*>(absolute.GetRotate()))};
  // The 0 only holds the place until a new key gets its number below; no finished class is 0.
  const auto [at, fresh] = mClasses.try_emplace(key, 0);
  if (!fresh) {
    ++mReused;
    return at->second;
  }
  // A leaf, a node and another leaf, all with new keys, get 1, 1073741823 and 2.
  at->second = record.mLeaf ? mNextLeaf++ : mNextNode--;
  return at->second;
}

bool InstanceClasses::compute(kv::migration::steps::CopyPayload& payload) {
  // One frame per depth being walked: the run of records left to visit.
  struct Frame {
    std::uint32_t mDepth;
    std::size_t mNext;
    std::size_t mEnd;
  };
  std::vector<Frame> frames;
  // The absolute transformation of the record being visited at each depth
  // from 1 on.
  std::vector<tTransformation> absolute;
  if (!mRecords.empty()) {
    // The last record has the greatest depth D. A node there still pushes an empty frame for D +
    // 1, so frames run from 0 to D + 1.
    frames.reserve(std::size_t(mRecords.back().mDepth) + 2);
    absolute.reserve(std::size_t(mRecords.back().mDepth) + 1);
  }
  // Each record is reached at most once, so the walk is linear in the
  // records whatever the graph holds.
  std::vector<bool> reached(mRecords.size(), false);
  const tTransformation identity;
  const auto [rootsBegin, rootsEnd] = children(0, 0);
  frames.push_back({0, rootsBegin, rootsEnd});
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.mNext == frame.mEnd) {
      // Roots have no entry in the absolute stack, so it holds as many entries as the depth of the
      // top frame.
      if (frame.mDepth > 0) absolute.pop_back();
      frames.pop_back();
      continue;
    }
    // Advanced before any descent, so the walk resumes at the next sibling once the subtree is
    // done.
    const std::size_t index = frame.mNext++;
    const Record& record = mRecords[index];
    if (reached[index]) {
      mRepeated = &record;
      return false;
    }
    reached[index] = true;
    const std::uint32_t depth = frame.mDepth;
    if (depth == 1) {
      absolute.back() = DecodeTransformation(record.mXform);
    } else if (depth > 1) {
      // The entry below the top belongs to the parent. Roots count as identity whatever their own
      // bytes say, which is why depth 1 takes its local transformation unmultiplied.
      absolute.back().Product(DecodeTransformation(record.mXform), absolute[absolute.size() - 2]);
    }
    const std::int32_t classId = classOf(record, depth == 0 ? identity : absolute.back());
    payload.editWriter() << qz::pg::pgStreamTupleBegin() << int(record.mInstanceId)
                         << int(classId) << qz::pg::pgStreamTupleEnd();
    if (!record.mLeaf) {
      const auto [begin, end] = children(depth + 1, record.mInstanceId);
      absolute.push_back(identity);
      frames.push_back({depth + 1, begin, end});
    }
  }
  return true;
}

} // namespace kv::migration::step30

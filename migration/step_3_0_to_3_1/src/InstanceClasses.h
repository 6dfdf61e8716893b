#pragma once

#include <qzSceneGraph/qzGenericTransformation.h>

#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace kv::migration::steps {
class CopyPayload;
}

namespace kv::migration::step30 {

/// The instance classes of a build's instance graph: instances of one part
/// whose absolute translation and rotation are byte for byte the same share
/// a class (scale is not compared). Leaf classes count up from 1, node
/// classes down from 1073741823, in the order of a depth-first walk from
/// the roots (depth 0 under parent 0). Instances the walk does not reach
/// get no class. The graph comes from a build database and is not trusted:
/// a repeated node id would make the walk visit its subtree once per copy,
/// so the walk stops when it reaches any record a second time. One thread;
/// the object is used for one graph.
class InstanceClasses {
public:
  /// One row of the instance graph.
  struct Record {
    std::int32_t mInstanceId = 0;
    std::int32_t mPartId = 0;
    std::int32_t mParentId = 0;
    std::uint16_t mDepth = 0;
    /// The local transformation's bytes (empty when there is none).
    std::vector<char> mXform;
    bool mLeaf = false;
  };

  static constexpr std::int32_t kFirstLeafClass = 1;
  static constexpr std::int32_t kFirstNodeClass = 1073741823;

  /// The local transformation stored in `bytes`: 40 bytes are a translation,
  /// a rotation quaternion (w, x, y, z) and a scale; 48 bytes a translation
  /// and a row-major 3x3 matrix; any other length the identity.
  static qz::qzGenericTransformation<float> DecodeTransformation(const std::vector<char>& bytes);

  /// `records` in the order of the graph query, sorted by (depth, parent
  /// id); records out of that order (a negative depth reads as a large one)
  /// are sorted, keeping the query's order among equal keys.
  explicit InstanceClasses(std::vector<Record> records);

  /// Walks the graph (iteratively: a chain as deep as the depth column
  /// allows takes no call stack) and appends one (instance id, class id)
  /// row per reached instance to `payload`, in walk order. False, the
  /// payload then incomplete, when a record is reached twice (two reached
  /// nodes of one id at one depth); repeated() names it.
  bool compute(kv::migration::steps::CopyPayload& payload);

  /// The record that was reached twice, after compute() answered false.
  const Record* repeated() const { return mRepeated; }

  std::size_t recordCount() const { return mRecords.size(); }
  /// Reached instances that took an existing class.
  std::uint64_t reuseCount() const { return mReused; }

private:
  using tKey = std::tuple<std::int32_t, std::array<unsigned char, 12>, std::array<unsigned char, 36>>;

  /// The records of depth `depth` under `parent`, as [begin, end).
  std::pair<std::size_t, std::size_t> children(std::uint32_t depth, std::int32_t parent) const;
  std::int32_t classOf(const Record& record, const qz::qzGenericTransformation<float>& absolute);

  std::vector<Record> mRecords;
  std::map<tKey, std::int32_t> mClasses;
  std::int32_t mNextLeaf = kFirstLeafClass;
  std::int32_t mNextNode = kFirstNodeClass;
  std::uint64_t mReused = 0;
  const Record* mRepeated = nullptr;
};

} // namespace kv::migration::step30

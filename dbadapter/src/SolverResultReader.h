#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <cstdint>
#include <vector>

namespace kv::client {
class InstanceIdToGeomIdConverter;
}

namespace kv::kvimpl::filtermgrprivate {

/// Reads the part instances of a solver's answer, a mix array: element 0
/// the number N of ids it stands for, then single ids (v >= 0) and ranges
/// (a negative first id, high bit cleared, followed by the last id).
///
/// The answer comes from the server, so nothing is allocated before the
/// items are counted: an array that claims more ids than it holds costs no
/// memory. Nor does one that claims more ids than can exist: a single range
/// stands for as many ids as it likes in two values. Stateless and
/// thread-safe.
class SolverResultReader {
public:
  /// The number of distinct valid part-instance ids (0 to 0x3FFFFFFF).
  static constexpr std::uint32_t kMaxIdCount = 0x40000000u;

  /// The number of ids the items of `array` (after element 0) stand for, or
  /// -1 when they are malformed: a range marker last, followed by a negative
  /// value, or ending below its start.
  static std::int64_t CountIds(const std::vector<int>& array);

  /// `partInstances` receives the ids when the items stand for exactly
  /// array[0] ids and array[0] is at most `maxCount` (the number of part
  /// instances the build has, when known); otherwise (an empty, malformed,
  /// inconsistent or impossibly large array) it is emptied and the answer
  /// is false.
  static bool DecodePartInstances(const std::vector<int>& array, std::vector<std::uint32_t>& partInstances,
                                  std::uint32_t maxCount = kMaxIdCount);

  /// The most part-instance ids an answer of this build may stand for: the
  /// number of part instances the converter's table holds, else the id space.
  static std::uint32_t MaxIdCount(const kv::client::InstanceIdToGeomIdConverter& converter);
};

} // namespace kv::kvimpl::filtermgrprivate

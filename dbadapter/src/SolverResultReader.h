#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <cstdint>
#include <vector>

namespace kv::kvimpl::filtermgrprivate {

/// Reads the part instances of a solver's answer, a mix array: element 0
/// the number N of ids it stands for, then single ids (v >= 0) and ranges
/// (a negative first id, high bit cleared, followed by the last id).
///
/// The answer comes from the server, so nothing is allocated before the
/// items are counted: an array that claims more ids than it holds costs no
/// memory. Stateless and thread-safe.
class KEVRANEDBADAPTER_EXPORT SolverResultReader {
public:
  /// The number of ids the items of `array` (after element 0) stand for, or
  /// -1 when they are malformed: a range marker last, followed by a negative
  /// value, or ending below its start.
  static std::int64_t CountIds(const std::vector<int>& array);

  /// `partInstances` receives the ids when the items stand for exactly
  /// array[0] ids; otherwise (an empty, malformed or inconsistent array) it
  /// is emptied and the answer is false.
  static bool DecodePartInstances(const std::vector<int>& array, std::vector<std::uint32_t>& partInstances);
};

} // namespace kv::kvimpl::filtermgrprivate

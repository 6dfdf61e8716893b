#pragma once

#include <qzSceneGraph/qzBaseStream.h>

#include <utility>
#include <vector>

namespace qz {

/// Compares two object graphs object by object: each root's graph is
/// numbered by the stream's registration walk, and the two lists are
/// compared pairwise with Equals. Reads and writes no bytes. A comparer may
/// be reused: every comparison starts from a clean registration.
class QZSCENEGRAPH_EXPORT qzComparer : public qzBaseStream {
public:
  using tDifferences = std::vector<std::pair<const qzRttiInterface*, const qzRttiInterface*>>;

  qzComparer();
  ~qzComparer() override;

  /// False without a pair when the graphs have different numbers of
  /// objects; otherwise every unequal pair (first graph's object first) is
  /// appended to differences and the result is whether there was none.
  bool equals(const qzRttiInterface* first, const qzRttiInterface* second, tDifferences& differences);
};

} // namespace qz

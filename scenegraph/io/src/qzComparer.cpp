#include <qzSceneGraph/qzComparer.h>

#include <qzSceneGraph/qzRttiInterface.h>

namespace qz {

// At the current version the registration walk lists the graph's own
// objects only; below 6.6 it would also list bounds made for the walk,
// freed when the next walk clears the map.
qzComparer::qzComparer() { SetVersion(qzStreamVersion::Output()); }
qzComparer::~qzComparer() = default;

bool qzComparer::equals(const qzRttiInterface* first, const qzRttiInterface* second,
                        tDifferences& differences) {
  // A reused comparer still holds the last second graph's registration.
  auto walk = [this](const qzRttiInterface* root) {
    clearObjectMap();
    RemoveAllToLevel();
    if (root) root->Register(*this);
    std::vector<const qzRttiInterface*> ordered;
    ordered.reserve(std::size_t(GetOrderedQuantity()));
    for (int i = 0; i < GetOrderedQuantity(); ++i) ordered.push_back(GetOrderedObject(i));
    return ordered;
  };
  const std::vector<const qzRttiInterface*> firstList = walk(first);
  const std::vector<const qzRttiInterface*> secondList = walk(second);
  clearObjectMap();
  if (firstList.size() != secondList.size()) return false;
  bool same = true;
  for (std::size_t i = 0; i < firstList.size(); ++i) {
    if (!firstList[i]->Equals(secondList[i])) {
      differences.emplace_back(firstList[i], secondList[i]);
      same = false;
    }
  }
  return same;
}

} // namespace qz

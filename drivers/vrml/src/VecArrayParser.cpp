/*
 * Regroups a flat list of numbers into vectors of N components, which the handler does in full
 * before build hands the array over.
 */
#include "VecArrayParser.h"

#include "VrmlFieldValues.h"

#include <climits>

namespace qz {

template <class Vector, int N>
VecArrayParser<Vector, N>::VecArrayParser(const std::string& field, std::uint32_t kind)
    : mKind(kind) {
  handlerFor(field) = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    const tNumericArrayElement* numbers = vrmlNumbersOf(value);
    // The upper bound keeps the count within the int that the shared array takes.
    if (!numbers || numbers->size() < std::size_t(N) ||
        numbers->size() / N > std::size_t(INT_MAX))
      return;
    // Seven numbers with N = 3 give 2 vectors.
    const std::size_t count = numbers->size() / N;
    auto* data = new Vector[count];
    for (std::size_t i = 0; i < count; ++i)
      for (int k = 0; k < N; ++k) data[i][k] = numbers->at(N * i + std::size_t(k));
    static_cast<VecArrayParser&>(builder).mArray = new qzTSharedArray<Vector>(int(count), data);
  };
}

template <class Vector, int N>
std::unique_ptr<tNodeItem> VecArrayParser<Vector, N>::build(const tVrmlLocation&) {
  // As init clears nothing, mArray must be empty after this, or a node without the field would
  // yield the previous array.
  return vrmlHandOver(mArray, mKind);
}

template class VecArrayParser<Wm4::Vector3<float>, 3>;
template class VecArrayParser<Wm4::Vector2<float>, 2>;

} // namespace qz

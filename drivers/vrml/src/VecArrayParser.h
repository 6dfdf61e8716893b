#pragma once

#include "UnifiedParser.h"

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTSharedArray.h>

#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>

#include <cstdint>
#include <string>

namespace qz {

/// Color, Coordinate and Normal (three numbers a vector) and
/// TextureCoordinate (two): the numbers of one field as an array, numbers
/// past the last whole vector left out; fewer than one vector gives none.
template <class Vector, int N> class VecArrayParser : public UnifiedParser {
public:
  VecArrayParser(const std::string& field, std::uint32_t kind);

private:
  void init() override {}
  std::unique_ptr<tNodeItem> build(const tVrmlLocation& location) override;

  std::uint32_t mKind;
  qzPointer<qzTSharedArray<Vector>> mArray;
};

using Vec3fArrayParser = VecArrayParser<Wm4::Vector3<float>, 3>;
using Vec2fArrayParser = VecArrayParser<Wm4::Vector2<float>, 2>;

extern template class VecArrayParser<Wm4::Vector3<float>, 3>;
extern template class VecArrayParser<Wm4::Vector2<float>, 2>;

} // namespace qz

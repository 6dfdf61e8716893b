#include <qzSceneGraph/qzAutoRotationSystem.h>

#include <type_traits>

namespace qz {

static_assert(sizeof(qzAutoRotationSystem) == 42 * sizeof(float),
              "the record is 42 contiguous floats and nothing else");
static_assert(std::is_trivially_copyable_v<qzAutoRotationSystem>);

qzAutoRotationSystem::qzAutoRotationSystem() : mQuarticMoments{}, mQuadraticMoments{} {}

bool qzAutoRotationSystem::operator==(const qzAutoRotationSystem& other) const {
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 6; ++j)
      if (!(mQuarticMoments[k][j] == other.mQuarticMoments[k][j])) return false;
  for (int j = 0; j < 6; ++j)
    if (!(mQuadraticMoments[j] == other.mQuadraticMoments[j])) return false;
  return true;
}

} // namespace qz

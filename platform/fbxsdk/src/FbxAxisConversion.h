#pragma once

#include <fbxsdk/FbxAMatrix.h>
#include <fbxsdk/FbxAxisSystem.h>

namespace fbxsdk_impl {

/// The rotation (or, across handedness, mirroring) that takes coordinates
/// of the `from` system to the `to` system: each axis of `from` (up, front,
/// third) goes to the same axis of `to`.
inline FbxAMatrix axisConversion(const FbxAxisSystem& from, const FbxAxisSystem& to) {
  double fromUp[3], fromFront[3], fromSide[3], toUp[3], toFront[3], toSide[3];
  from.GetAxes(fromUp, fromFront, fromSide);
  to.GetAxes(toUp, toFront, toSide);
  // The column-vector map, stored transposed (row-vector layout).
  FbxAMatrix conversion;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      conversion.Set(j, i, toUp[i] * fromUp[j] + toFront[i] * fromFront[j] + toSide[i] * fromSide[j]);
  return conversion;
}

} // namespace fbxsdk_impl

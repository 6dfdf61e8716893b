#pragma once

#include <Wm4/Matrix3.h>
#include <Wm4/Vector3.h>

namespace qz::meshlib {

/// x with M x = b on the eigen directions of the symmetric M whose
/// eigenvalue exceeds 0.1 x the largest in magnitude; the other directions
/// get 0 (where fitted planes leave a point free). Zero M gives zero.
Wm4::Vector3<float> solveTruncatedEigenSystem(const Wm4::Matrix3<float>& m,
                                              const Wm4::Vector3<float>& b);

} // namespace qz::meshlib

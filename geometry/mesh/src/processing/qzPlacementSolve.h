#pragma once

// The quadric metric's placement solve, apart so that the tests can hold it
// against the general 4 x 4 inverse it stands in for.

#include <Wm4/Matrix4.h>
#include <Wm4/Vector4.h>

namespace qz::meshlib {

/// x = S^-1 v for a system S whose last row is (0, 0, 0, 1) and a v whose
/// last entry is 1; false where S.Inverse() is the zero matrix (x is then
/// left as it was). x is S.Inverse() * v to the bit, zeros' signs included;
/// input that is not finite is solved by that product itself.
bool solvePlacement(const Wm4::Matrix4<float>& system, const Wm4::Vector4<float>& v,
                    Wm4::Vector4<float>& x);

} // namespace qz::meshlib

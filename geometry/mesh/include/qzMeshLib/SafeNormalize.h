#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <Wm4/Vector3.h>

/// The normalisation rule of the mesh library's vector computations: v
/// becomes v / |v| (single precision) and |v| is returned; a vector whose
/// length is 0, or so small that its reciprocal overflows, or NaN, becomes
/// (0, 0, 0) and 0 is returned. Any thread.
QZMESHLIB_EXPORT float SafeNormalize(Wm4::Vector3<float>& v);

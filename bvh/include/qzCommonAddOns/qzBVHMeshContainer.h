#pragma once

#include <qzCommonAddOns/qzCommonAddOnsExport.h>
#include <qzCommonAddOns/qzBBox.h>

#include <vector>

namespace qz {
class qzTriMesh;
} // namespace qz

/// One primitive per mesh: the box of all vertex positions of each mesh,
/// computed at construction (a mesh without vertices, or without vertex data
/// in memory, gives the empty box).
class qzBVHMeshContainer {
public:
  QZCOMMONADDONS_EXPORT explicit qzBVHMeshContainer(const std::vector<qz::qzTriMesh*>& meshes);

  unsigned getQuantity() const { return unsigned(boxes.size()); }
  const qzBBox& getBBox(unsigned i) const { return boxes[i]; }

private:
  std::vector<qzBBox> boxes;
};

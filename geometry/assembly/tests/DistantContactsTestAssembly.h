#pragma once

// An assembly of real meshes with a contact diagram filled by hand, for the
// distant-contact, sampler and exploded-view tests.

#include "AssemblyTestMeshes.h"

#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchyBuilder.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <memory>
#include <vector>

namespace assemblytest {

/// Mesh i is group i (or groupIds[i]); contacts are added with contact(),
/// then build().
struct MeshAssembly {
  explicit MeshAssembly(const std::vector<MeshData>& parts,
                        const std::vector<std::uint32_t>* groupIds = nullptr) {
    for (const MeshData& part : parts) {
      owned.push_back(makeMesh(part));
      meshes.push_back(owned.back().get());
    }
    groups = std::make_unique<qzMeshGroups>(meshes, groupIds);
    diagram = std::make_unique<qzContactDiagram>(0, 16, *groups);
    hierarchy = std::make_unique<qzDisassemblyHierarchy>(*groups);
  }
  void contact(std::uint32_t a, std::uint32_t b, std::vector<Wm4::Vector3<double>> directions,
               const V3& point = V3(0.0f, 0.0f, 0.0f)) {
    diagram->pushContactEdge(a, b, directions.data(), std::uint32_t(directions.size()), point);
  }
  qzDisassemblyHierarchyBuilder& build(std::uint32_t threads = 1) {
    diagram->computeDirectionSet(10.0f);
    builder = std::make_unique<qzDisassemblyHierarchyBuilder>(*hierarchy, *diagram, threads);
    return *builder;
  }

  std::vector<qz::qzPointer<qz::qzTriMesh>> owned;
  std::vector<qz::qzTriMesh*> meshes;
  std::unique_ptr<qzMeshGroups> groups;
  std::unique_ptr<qzContactDiagram> diagram;
  std::unique_ptr<qzDisassemblyHierarchy> hierarchy;
  std::unique_ptr<qzDisassemblyHierarchyBuilder> builder;
};

} // namespace assemblytest

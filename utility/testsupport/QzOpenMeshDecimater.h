#pragma once

// OpenMesh's quadric decimater as the simplification benchmarks run it beside
// ours: quadric module without an error limit, down to a face count, garbage
// collected. Benchmarks only (they link OpenMeshCore and OpenMeshTools).

#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <cstddef>

namespace qztest {

/// Decimates mesh to about faces triangles; the faces it kept.
template <class Mesh> std::size_t decimateWithOpenMesh(Mesh& mesh, std::size_t faces) {
  OpenMesh::Decimater::DecimaterT<Mesh> decimater(mesh);
  typename OpenMesh::Decimater::ModQuadricT<Mesh>::Handle quadric;
  decimater.add(quadric);
  decimater.module(quadric).unset_max_err();
  decimater.initialize();
  decimater.decimate_to_faces(0, faces);
  mesh.garbage_collection();
  return mesh.n_faces();
}

} // namespace qztest

#pragma once

// A mesh whose buffers are left in their file: saved to a new private
// folder and loaded back with the buffers not CPU resident, as the passes
// hand meshes to the workers.

#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace simplificationtest {

/// The mesh saved to a file of a new private folder and loaded back with
/// its buffers left in the file (not CPU resident); null when that fails.
inline qz::qzPointer<qz::qzTriMesh> savedAndLeftInFile(const qz::qzTriMesh& mesh, std::string& folder) {
  const char* base = std::getenv("TMPDIR");
  folder = std::string(base && *base ? base : "/tmp") + "/qzSimplifyMesh-XXXXXX";
  if (!::mkdtemp(folder.data())) return nullptr;
  const std::string path = folder + "/mesh.qeb";
  qz::qzMeshManager& meshes = qz::qzIoManager::edit().editMeshManager();
  if (!meshes.saveMesh(const_cast<qz::qzTriMesh*>(&mesh), path, nullptr, {}, false)) return nullptr;
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzVertexBuffer::TYPE, false);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzIndexBuffer::TYPE, false);
  qz::qzMeshManager::tObjects loaded;
  const bool read = meshes.loadMeshes(loaded, path, nullptr, {}, nullptr);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzVertexBuffer::TYPE, true);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzIndexBuffer::TYPE, true);
  if (!read || loaded.size() != 1) return nullptr;
  return dynamic_cast<qz::qzTriMesh*>(loaded[0].get());
}

} // namespace simplificationtest

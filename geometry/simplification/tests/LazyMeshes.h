#pragma once

// A mesh whose buffers are left in their file: saved to a private folder
// and loaded back with the buffers not CPU resident, as the passes hand
// meshes to the workers. The folder is the caller's, so that it goes with
// everything in it however the test ends.

#include "QzTestSupport.h"

#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <string>

namespace simplificationtest {

/// The mesh saved to a file of `folder` and loaded back with its buffers
/// left in the file (not CPU resident); null when that fails.
inline qz::qzPointer<qz::qzTriMesh> savedAndLeftInFile(const qz::qzTriMesh& mesh, const qztest::ScopedTempDir& folder) {
  if (folder.path().empty()) return nullptr;
  const std::string path = folder.file("mesh.qeb");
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

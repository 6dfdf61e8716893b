#pragma once

// Scenes of the SDK built in code, written to files by the stand-in's
// writer and read back through the driver; and the test door into one
// import context, which converts SDK scenes and meshes built in memory
// (index arrays and mapping modes that no writer produces).

#include "ExportTestSupport.h"

#include "../src/qzFbxImportContextData.h"

#include <qzFBX/qzFbxImportContext.h>
#include <qzFBX/qzFbxPeripheral.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <string>
#include <vector>

namespace fbximport {

using namespace fbxexport;
using tEntry = qz::qzFbxImportContext::tData::tMaterialEntry;

inline FbxManager* newManager() { return FbxManager::Create(); }

/// Writes an SDK scene as a binary FBX file.
inline bool writeScene(FbxManager& manager, FbxScene& scene, const std::string& path) {
  FbxExporter* exporter = FbxExporter::Create(&manager, "");
  return exporter->Initialize(path.c_str(), -1, nullptr) && exporter->Export(&scene, false);
}

/// A null-attribute node under parent.
inline FbxNode* addNode(FbxScene& scene, FbxNode& parent, const char* name) {
  FbxNode* node = FbxNode::Create(&scene, name);
  node->SetNodeAttribute(FbxNull::Create(&scene, name));
  parent.AddChild(node);
  return node;
}

/// A mesh of the control points (x, y, z each) and polygons.
inline FbxMesh* addMesh(FbxScene& scene, const std::vector<double>& xyz, const std::vector<std::vector<int>>& polygons,
                        const char* name = "mesh") {
  FbxMesh* mesh = FbxMesh::Create(&scene, name);
  mesh->InitControlPoints(int(xyz.size() / 3));
  for (std::size_t i = 0; i < xyz.size() / 3; ++i)
    mesh->GetControlPoints()[i].Set(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], 1.0);
  for (const auto& polygon : polygons) {
    mesh->BeginPolygon();
    for (int index : polygon) mesh->AddPolygon(index);
    mesh->EndPolygon();
  }
  return mesh;
}

inline FbxNode* addMeshNode(FbxScene& scene, FbxNode& parent, const char* name, FbxMesh* mesh) {
  FbxNode* node = FbxNode::Create(&scene, name);
  node->SetNodeAttribute(mesh);
  parent.AddChild(node);
  return node;
}

/// Converts an SDK scene built in memory as a load does after reading it;
/// relative texture paths start at folder.
inline bool convertInMemory(const qz::qzFBXMeshDriver& driver, FbxScene& scene, qz::qzPointer<qz::qzSpatial>& result,
                            std::string& error, bool loadHidden = false, const std::string& folder = ".") {
  qz::qzFbxImportContext context(driver, loadHidden);
  auto& data = qz::qzFbxImportContext::tData::Of(context);
  data.defaultMaterial = new qz::qzMaterialState();
  data.scene = &scene;
  data.fileFolder = folder;
  const bool converted = data.convertScene(result, error);
  data.release();
  return converted;
}

inline std::vector<qz::qzErrorMessage> messagesOf(const qz::qzFBXMeshDriver& driver) {
  std::vector<qz::qzErrorMessage> list;
  driver.getLastErrorsAndWarnings(list);
  return list;
}

/// What one load through a driver gave.
struct Loaded {
  bool ok = false;
  qz::qzPointer<qz::qzSpatial> root;
  std::vector<qz::qzErrorMessage> messages;

  int count(std::int64_t code) const {
    return int(std::count_if(messages.begin(), messages.end(), [&](const auto& m) { return m.mCode == code; }));
  }
};

inline Loaded load(const qz::qzFBXMeshDriver& driver, const std::string& path,
                   const qz::qzVariant::qzVariantMapImpl& options = {},
                   qz::qzProgressNotifierInterface* notifier = nullptr) {
  Loaded loaded;
  tObjects out;
  qz::qzCatalog<qz::qzImage> images("images");
  loaded.ok = driver.loadMeshes(out, path, notifier, options, images);
  loaded.messages = messagesOf(driver);
  if (loaded.ok && out.size() == 1 && out[0]->IsDerived(qz::qzSpatial::TYPE))
    loaded.root = static_cast<qz::qzSpatial*>(out[0].get());
  return loaded;
}

inline qz::qzNode* asNode(qz::qzSpatial* spatial) {
  return spatial && spatial->IsDerived(qz::qzNode::TYPE) ? static_cast<qz::qzNode*>(spatial) : nullptr;
}

/// The first spatial of that name, depth first (without recursion).
inline qz::qzSpatial* find(qz::qzSpatial* root, const std::string& name) {
  std::vector<qz::qzSpatial*> pending{root};
  while (!pending.empty()) {
    qz::qzSpatial* spatial = pending.back();
    pending.pop_back();
    if (!spatial) continue;
    if (spatial->GetName() == name) return spatial;
    if (qz::qzNode* node = asNode(spatial))
      for (int i = node->getNbChildren() - 1; i >= 0; --i) pending.push_back(node->getChild(i));
  }
  return nullptr;
}

/// Every geometry below root, depth first.
inline std::vector<qz::qzGeometry*> geometries(qz::qzSpatial* root) {
  std::vector<qz::qzGeometry*> found;
  std::vector<qz::qzSpatial*> pending{root};
  while (!pending.empty()) {
    qz::qzSpatial* spatial = pending.back();
    pending.pop_back();
    if (!spatial) continue;
    if (spatial->IsDerived(qz::qzGeometry::TYPE)) found.push_back(static_cast<qz::qzGeometry*>(spatial));
    if (qz::qzNode* node = asNode(spatial))
      for (int i = node->getNbChildren() - 1; i >= 0; --i) pending.push_back(node->getChild(i));
  }
  return found;
}

/// The triangles of a geometry as vertex indices.
inline std::vector<int> indicesOf(const qz::qzGeometry& geometry) {
  const qz::qzIndexBuffer& buffer = *geometry.getIndexBuffer();
  return std::vector<int>(buffer.getData(), buffer.getData() + buffer.GetIndexQuantity());
}

} // namespace fbximport

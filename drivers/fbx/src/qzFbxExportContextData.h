#pragma once

// The state of one export run, private to the library; the tests reach the
// out-of-core store through it.

#include <qzFBX/qzFbxExportContext.h>
#include <qzFBX/qzFbxPeripheral.h>

#include <qzSceneGraph/qzMaterialState.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

class FbxManager;
class FbxMesh;
class FbxNode;
class FbxObject;
class FbxObjectMetaData;
class FbxScene;
class FbxSurfacePhong;

namespace qz {

class qzImage;
class qzIndexBuffer;
class qzInstanceDefId;
class qzRtti;
class qzSemanticMetaData;
class qzTextureState;
class qzTriMesh;
class qzVertexBuffer;

struct QZFBX_NO_EXPORT qzFbxExportContext::tData {
  /// The state of a context (a nested type reaches its owner's members).
  static tData& Of(qzFbxExportContext& context) { return *context.mData; }

  using tCallback = FbxNode* (*)(tData&, FbxNode&, qzSpatial&);
  using tMeshKey = std::tuple<const qzVertexBuffer*, const qzIndexBuffer*, const qzMaterialState*>;
  using tMaterialKey = std::pair<const qzMaterialState*, const qzTextureState*>;

  explicit tData(const qzFBXMeshDriver& owner);

  bool run(qzSpatial& root, const std::string& path);
  bool convertChildren(qzSpatial& root, FbxNode& rootNode);
  void cleanup();

  static void applyState(const qzSpatial& spatial, FbxNode& node);
  static FbxNode* convertNode(tData& data, FbxNode& parent, qzSpatial& child);
  static FbxNode* convertGeometry(tData& data, FbxNode& parent, qzSpatial& child);
  static FbxNode* convertLine(tData& data, FbxNode& parent, qzSpatial& child);
  FbxMesh* mesh(qzTriMesh& geometry);
  FbxSurfacePhong* material(qzMaterialState* state, qzTextureState* textures);
  /// The PNG file of the image, made on first use; empty when it cannot be.
  std::string textureFile(qzImage& image);
  void attachMetadata(const qzSpatial& spatial, FbxObject& object);

  bool cancelled() const;
  void advance(double units);

  const qzFBXMeshDriver& driver;
  qzProgressNotifierInterface* notifier = nullptr;
  FbxManager* manager = nullptr;
  FbxScene* scene = nullptr;
  std::unique_ptr<qzFbxPeripheral> store;
  std::uint64_t spatialCount = 0;
  std::uint64_t textureCounter = 0;
  qzPointer<qzMaterialState> defaultMaterial;
  std::map<const qzRtti*, tCallback> conversions;
  // Keys are addresses of objects the caller's tree holds for the whole run.
  std::map<tMeshKey, FbxMesh*> meshes;
  std::map<tMaterialKey, FbxSurfacePhong*> materials;
  // The PNG file made for each image; empty when it could not be written,
  // so that the image is not tried again.
  std::map<const qzImage*, std::string> textureFiles;
  std::map<const qzSemanticMetaData*, FbxObjectMetaData*> componentMetadata;
  std::map<const qzInstanceDefId*, FbxObjectMetaData*> definitionMetadata;
  std::string outputFolder;
  float lastPercentage = 0.0f;
};

} // namespace qz

#pragma once

// The state of one import run, private to the library; the tests reach the
// conversions through it with SDK objects they build themselves.

#include <qzFBX/qzFbxImportContext.h>

#include <qzSceneGraph/qzPointer.h>
#include <qzSystem/qzVariant.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class FbxLayerElementBinormal;
class FbxLayerElementMaterial;
class FbxLayerElementNormal;
class FbxLayerElementTangent;
class FbxLayerElementUV;
class FbxManager;
class FbxMesh;
class FbxNode;
class FbxObject;
class FbxScene;
class FbxSurfaceMaterial;

namespace qz {

class qzBaseGeometry;
class qzInstanceDefId;
class qzNode;
class qzSemanticMetaData;
class qzTextureState;

struct QZFBX_NO_EXPORT qzFbxImportContext::tData {
  /// The state of a context (a nested type reaches its owner's members).
  static tData& Of(qzFbxImportContext& context) { return *context.mData; }

  /// One material slot of a node: shared by every node using the material.
  struct tMaterialEntry {
    qzPointer<qzMaterialState> material;
    qzPointer<qzTextureState> textures;
    /// The UV-set name of each texture of the texture state, in slot order.
    std::vector<std::string> uvSetNames;
  };
  /// What a node hands its children: the spatial they attach to (null at
  /// the root) and the material slots they inherit when they have none.
  struct tNodeContext {
    qzPointer<qzSpatial> parent;
    std::vector<tMaterialEntry> materials;
  };
  struct tMeshCacheEntry {
    /// Null when the mesh gave nothing.
    qzPointer<qzSpatial> result;
    std::array<std::string, 4> uvSetNames;
    /// The material group each geometry of the result was built from, in
    /// the result's child order (one entry for a lone geometry).
    std::vector<std::size_t> groups;
  };
  /// The eight indices of one polygon corner: control point, normal,
  /// tangent, binormal, UV sets 0 to 3; -1 where not set. Exactly 64 bytes,
  /// read as one little-endian number by the weld.
  struct tCornerRecord {
    std::int64_t index[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  };
  static_assert(sizeof(tCornerRecord) == 64);
  enum tSlot { kControlPoint = 0, kNormal = 1, kTangent = 2, kBinormal = 3, kUV0 = 4 };
  struct tCornerGroup {
    std::vector<tCornerRecord> corners;
    /// Normal, tangent, binormal, UV sets 0 to 3.
    bool present[7] = {false, false, false, false, false, false, false};
  };

  tData(const qzFBXMeshDriver& owner, bool loadHidden);

  // Scene import.
  bool importFile(qzPointer<qzSpatial>& result, const std::string& utf8Path, std::string& error);
  /// The conversion of an imported scene: axes, node tree, world units.
  bool convertScene(qzPointer<qzSpatial>& result, std::string& error);
  void convertAxes();
  qzPointer<qzSpatial> convertNodeTree(FbxNode* root, const tNodeContext& rootContext);
  qzPointer<qzSpatial> convertNode(FbxNode& node, tNodeContext& context);
  /// Records that child goes under parent; attachChild runs once the tree
  /// is converted (see convertNodeTree).
  void attach(qzNode& parent, qzSpatial& child);
  void attachPending();
  static void applyLocalTransform(FbxNode& node, qzSpatial& spatial);
  static const char* attributeTypeName(int type);
  void onMeshCreated(FbxMesh& mesh);
  static bool importProgressCallback(void* args, float percentage, const char* status);
  bool cancelled() const;
  void advance(double units);
  void release();

  // Materials, textures and metadata.
  void collectNodeMaterials(FbxNode& node, std::vector<tMaterialEntry>& entries);
  tMaterialEntry buildMaterialEntry(FbxSurfaceMaterial& material);
  qzPointer<qzImage> loadTextureImage(const std::string& fileName);
  static void applyMaterialEntry(qzBaseGeometry& geometry, const tMaterialEntry& entry,
                                 const std::array<std::string, 4>& uvSetNames);
  void readNodeMetadata(FbxNode& node, qzSpatial* spatial);
  static void readMetadataProperties(const FbxObject& object, qzVariant::qzVariantMapImpl& map);

  // Meshes.
  qzPointer<qzSpatial> convertMesh(FbxMesh& mesh, const std::vector<tMaterialEntry>& entries);
  void addPolygon(const std::vector<int>& controlPoints, std::int64_t polygon, std::int64_t first,
                  std::vector<tCornerGroup>& groups);
  void resolveCornerIndices(std::vector<tCornerRecord>& corners, std::int64_t polygon, std::int64_t first,
                            tCornerGroup& group);
  qzPointer<qzBaseGeometry> buildGroup(const FbxMesh& mesh, const tCornerGroup& group);
  /// The stable order of the records read as 512-bit little-endian numbers.
  static std::vector<std::uint32_t> sortCornerRecords(const std::vector<tCornerRecord>& records);

  const qzFBXMeshDriver& driver;
  const bool loadHiddenObjects;
  qzProgressNotifierInterface* notifier = nullptr;
  FbxManager* manager = nullptr;
  FbxScene* scene = nullptr;
  FbxMesh* lastCreatedMesh = nullptr;
  qzPointer<qzMaterialState> defaultMaterial;
  // Keys are SDK objects alive for the whole run.
  std::map<const FbxSurfaceMaterial*, tMaterialEntry> materialCache;
  std::string fileFolder;
  std::vector<std::pair<const FbxLayerElementUV*, int>> diffuseUVSets;
  std::map<const FbxMesh*, tMeshCacheEntry> meshCache;
  std::map<std::string, qzPointer<qzImage>> imageCache;
  std::map<const FbxObject*, qzPointer<qzSemanticMetaData>> semanticCache;
  std::map<const FbxObject*, qzPointer<qzInstanceDefId>> definitionCache;
  float lastProgress = 0.0f;
  const FbxLayerElementNormal* normals = nullptr;
  const FbxLayerElementTangent* tangents = nullptr;
  const FbxLayerElementBinormal* binormals = nullptr;
  const FbxLayerElementMaterial* materials = nullptr;
  std::uint64_t meshCounter = 0;
  /// The corners of the polygon being added, kept between polygons.
  std::vector<tCornerRecord> polygonCorners;
  /// Children waiting for their parent, in conversion order, with the
  /// parent's place in that order.
  struct tAttachment {
    std::size_t parentOrder;
    qzPointer<qzNode> parent;
    qzPointer<qzSpatial> child;
  };
  std::vector<tAttachment> attachments;
  std::unordered_map<const qzSpatial*, std::size_t> conversionOrder;
};

} // namespace qz

// The export walks the scene tree once, depth first and without recursion
// (trees may be a hundred thousand levels deep), and builds the SDK scene
// as it goes: a node per converted spatial, one mesh per distinct (vertex
// buffer, index buffer, material state), one Phong material per distinct
// (material state, texture state), one PNG file per distinct image. The
// SDK's writer then writes the scene; everything made for the run is freed
// before saveScene returns, the PNG files it created included.

#include "FbxSdkProgress.h"
#include "qzFbxExportContextData.h"

#include <qzFBX/qzFBXMeshDriver.h>

#include <fbxsdk/fbxsdk.h>

#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzStringUtils.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace qz {

namespace {

// Metadata records are told apart by their type id.
constexpr std::int32_t kWorldUnitsMetadata = 2;
constexpr std::int32_t kSemanticMetadata = 3;
constexpr std::int32_t kInstanceMetadata = 4;

const char* const kComponentMetadataName = "com.3davavi:componentmetadata";
const char* const kInstanceMetadataName = "com.3davavi:instancemetadata";
const char* const kDefinitionMetadataName = "com.3davavi:instancedefinitionid";

// The conversion and the opening add 101 of these units by calling advance; the writer's
// percentages add the other 100 through ProgressCallback. A change to kConversionUnits needs the
// same change here.
constexpr double kProgressUnits = 201.0;
constexpr double kConversionUnits = 100.0;

// Texture names that are taken already are skipped; past this many in a row
// the folder is not one to write into.
constexpr int kMaxTakenTextureNames = 100000;

const qzNode* asNode(const qzSpatial* spatial) {
  return spatial->IsDerived(qzNode::TYPE) ? static_cast<const qzNode*>(spatial) : nullptr;
}

// The type check guards the static_cast, since the id alone does not prove the class. The result
// is a plain pointer that holds no reference, so use it only while the spatial keeps the record.
template <class T> const T* firstMetadata(const qzSpatial& spatial, std::int32_t typeId) {
  qzMetadataInterface* metadata = spatial.getMetadata(typeId).get();
  return metadata && metadata->IsDerived(T::TYPE) ? static_cast<const T*>(metadata) : nullptr;
}

FbxDouble3 widened(const Wm4::Vector3<float>& vector) {
  return FbxDouble3(double(vector[0]), double(vector[1]), double(vector[2]));
}

FbxDouble3 widened(const Wm4::ColorRGB& colour) {
  return FbxDouble3(double(colour[0]), double(colour[1]), double(colour[2]));
}

/// One property per entry, depth first in key order; an inner map's entries
/// are named "outer.inner" and the map itself gets none. Without recursion,
/// as maps from documents may nest deeply.
void addProperties(FbxObject& object, const qzVariant::qzVariantMapImpl& map) {
  // The iterators point into the caller's map and its inner maps, which must not change during the
  // walk.
  struct tLevel {
    qzVariant::qzVariantMapImpl::const_iterator next;
    qzVariant::qzVariantMapImpl::const_iterator end;
    std::string prefix;
  };
  std::vector<tLevel> levels;
  levels.push_back(tLevel{map.begin(), map.end(), std::string()});
  while (!levels.empty()) {
    tLevel& level = levels.back();
    if (level.next == level.end) {
      levels.pop_back();
      continue;
    }
    // The iterator moves on before the value is handled, so an outer map resumes at its next entry
    // once an inner one is finished. Example: {"a": {"b": 1}, "c": 2} gives the properties "a.b"
    // and then "c".
    const auto& [key, value] = *level.next++;
    const std::string name = level.prefix + key;
    const auto create = [&](const FbxDataType& type) {
      return FbxProperty::Create(&object, type, name.c_str(), "", true);
    };
    switch (value.getType()) {
      case qzVariant::INTEGER:
        create(FbxLongLongDT).Set(FbxLongLong(value.toInteger()));
        break;
      case qzVariant::REAL:
        create(FbxDoubleDT).Set(value.toReal());
        break;
      case qzVariant::STRING:
        create(FbxStringDT).Set(FbxString(value.getString()));
        break;
      case qzVariant::BOOL:
        create(FbxBoolDT).Set(value.toBool());
        break;
      case qzVariant::VEC2D:
        create(FbxDouble2DT).Set(FbxDouble2(value.getVec2d()[0], value.getVec2d()[1]));
        break;
      case qzVariant::VEC3D:
        create(FbxDouble3DT).Set(FbxDouble3(value.getVec3d()[0], value.getVec3d()[1], value.getVec3d()[2]));
        break;
      case qzVariant::VEC4D: {
        const double* v = value.getVec4d();
        create(FbxDouble4DT).Set(FbxDouble4(v[0], v[1], v[2], v[3]));
        break;
      }
      case qzVariant::MAP:
        // The reference into levels dies with the push.
        levels.push_back(tLevel{value.getMap().begin(), value.getMap().end(), name + "."});
        break;
      // Value types without a case of their own are stored as their text form, so the entry is
      // kept though its type is lost.
      default:
        create(FbxStringDT).Set(FbxString(value.toString()));
        break;
    }
  }
}

/// The first layer, from layer 0 up, that has no element of a kind;
/// layers are made as needed.
template <class Has> FbxLayer* firstLayerWithout(FbxMesh& mesh, Has has) {
  // The index may reach the layer count, and then a layer is appended before it is read. The loop
  // ends there at the latest, as a new layer has no elements.
  for (int index = 0;; ++index) {
    if (index == mesh.GetLayerCount()) mesh.CreateLayer();
    FbxLayer* layer = mesh.GetLayer(index);
    if (!has(*layer)) return layer;
  }
}

/// Fills a per-control-point element of vectors from three floats at offset
/// in each vertex record.
template <class Element>
Element* vectorElement(FbxMesh& mesh, const std::byte* data, int vertices, int stride, int offset) {
  Element* element = Element::Create(&mesh, "");
  // By control point and direct: entry k belongs to control point k, so the array needs exactly as
  // many entries as the mesh has control points. The element takes effect only when the caller
  // sets it on a layer.
  element->SetMappingMode(FbxLayerElement::eByControlPoint);
  element->SetReferenceMode(FbxLayerElement::eDirect);
  element->GetDirectArray().SetCount(vertices);
  FbxVector4* out = element->GetDirectArray().GetArray();
  for (int k = 0; k < vertices; ++k) {
    float v[3];
    // The copy avoids reading floats at an address that may not be aligned for them. The product
    // is formed in size_t because int would overflow: 100 million records of 32 bytes already
    // reach 3.2 billion.
    std::memcpy(v, data + std::size_t(k) * std::size_t(stride) + std::size_t(offset), sizeof v);
    out[k].Set(double(v[0]), double(v[1]), double(v[2]), 1.0);
  }
  return element;
}

/// Whether count floats at offset lie inside a vertex record of stride bytes.
bool fitsInRecord(int offset, int count, int stride) {
  // Example with a stride of 32: three floats at offset 20 end at byte 32 and fit; at offset 24
  // they would end at 36 and do not. The 64-bit sum cannot overflow for a large offset.
  return offset >= 0 && std::int64_t(offset) + std::int64_t(count) * std::int64_t(sizeof(float)) <= stride;
}

} // namespace

// The key is the address of the type object, so a lookup matches that very class and not its
// subclasses. A new spatial class is left out with its subtree until it gets an entry here.
qzFbxExportContext::tData::tData(const qzFBXMeshDriver& owner) : driver(owner) {
  conversions[&qzNode::TYPE] = &tData::convertNode;
  conversions[&qzXRefNode::TYPE] = &tData::convertNode;
  conversions[&qzScene::TYPE] = &tData::convertNode;
  conversions[&qzGeometry::TYPE] = &tData::convertGeometry;
  conversions[&qzTriMesh::TYPE] = &tData::convertGeometry;
  conversions[&qzLine::TYPE] = &tData::convertLine;
}

bool qzFbxExportContext::tData::cancelled() const { return notifier && notifier->shouldCancel(); }

void qzFbxExportContext::tData::advance(double units) {
  if (notifier) notifier->incrementCurrentStepProgress(units);
}

qzFbxExportContext::qzFbxExportContext(const qzFBXMeshDriver& driver) : mData(std::make_unique<tData>(driver)) {}

qzFbxExportContext::~qzFbxExportContext() { mData->cleanup(); }

// Sets up a fresh SDK manager, counts the spatials for the progress share, and leaves conversion
// and writing to run. The result of run is kept while cleanup frees the SDK objects and deletes
// the texture files, on success and failure alike.
bool qzFbxExportContext::saveScene(qzSpatial* root, const qzPointer<qzMaterialState>& defaultMaterial,
                                   const std::string& utf8Path, qzProgressNotifierInterface* notifier) {
  tData& data = *mData;
  data.cleanup();
  data.defaultMaterial = defaultMaterial ? defaultMaterial : qzPointer<qzMaterialState>(new qzMaterialState());
  data.notifier = notifier;
  data.lastPercentage = 0.0f;
  // Numbering restarts with the run; textureFile steps past names that still exist on disk.
  data.textureCounter = 0;
  data.manager = FbxManager::Create();
  if (!data.manager) return false;
  FbxIOSettings* settings = FbxIOSettings::Create(data.manager, "IOSRoot");
  for (const char* flag : {"Export|AdvOptGrp|Fbx|Material", "Export|AdvOptGrp|Fbx|Texture",
                           "Export|AdvOptGrp|Fbx|EMBEDDED", "Export|AdvOptGrp|Fbx|Shape", "Export|AdvOptGrp|Collada"})
    settings->SetBoolProp(flag, true);
  data.manager->SetIOSettings(settings);

  data.spatialCount = 0;
  if (!data.cancelled() && root) {
    // The root counts as one, which also keeps the divisions by spatialCount in run and
    // convertChildren away from zero.
    data.spatialCount = 1;
    // A separate pass, because the share of one spatial must be known before the first is
    // converted: with 4 spatials, each accounts for 25 of the 100 units. Children below a spatial
    // that is left out are counted here but not visited later, so the conversion can end short of
    // 100.
    std::vector<const qzSpatial*> pending{root};
    while (!pending.empty() && !data.cancelled()) {
      const qzNode* node = asNode(pending.back());
      pending.pop_back();
      if (!node) continue;
      for (int i = 0; i < node->getNbChildren(); ++i)
        if (const qzSpatial* child = node->getChild(i)) {
          ++data.spatialCount;
          pending.push_back(child);
        }
    }
  }
  bool result = false;
  if (root && !data.cancelled()) {
    qzProgressNotifierGroupCloser closer;
    if (notifier) notifier->beginStepGroup(1, kProgressUnits, &closer);
    result = data.run(*root, utf8Path);
  }
  // The writer reads the PNG files while it embeds them, so they may be deleted only after run has
  // returned.
  data.cleanup();
  return result;
}

// The order matters: the store is attached before meshes exist, the tree is complete before units
// and axes are set, and the exporter comes last. An early return leaves its objects to the cleanup
// in saveScene.
bool qzFbxExportContext::tData::run(qzSpatial& root, const std::string& path) {
  // The store (its folder and its saver thread) only when content goes out.
  if (driver.usesOutOfCore()) store = std::make_unique<qzFbxPeripheral>(driver.getUtf8OutOfCoreFolder());
  scene = FbxScene::Create(manager, qzDirUtils::ExtractFileBaseName(path).c_str());
  outputFolder = qzDirUtils::ExtractFolder(path);
  if (!scene) return false;
  if (store) scene->SetPeripheral(store.get());
  FbxNode* rootNode = scene->GetRootNode();
  if (!rootNode) return false;
  // The root spatial is represented by the scene's own root node, not by a new child of it, so its
  // metadata goes there and its name is not written.
  attachMetadata(root, *rootNode);
  advance(kConversionUnits / double(spatialCount));
  // False here means the user cancelled; spatials that fail to convert do not stop the walk.
  if (!convertChildren(root, *rootNode)) return false;

  const qzWorldUnitsMetaData* units = firstMetadata<qzWorldUnitsMetaData>(root, kWorldUnitsMetadata);
  const double metres = units ? units->getValue() : 0.0;
  // FbxSystemUnit counts in centimetres: a unit of 1 metre becomes 100.0, and one of 0.001 metres
  // 0.1. Without the metadata, or with a length of 0, the scene is declared in millimetres.
  scene->GetGlobalSettings().SetSystemUnit(metres != 0.0 ? FbxSystemUnit(metres * 100.0, 1.0) : FbxSystemUnit::mm);
  FbxAxisSystem(static_cast<FbxAxisSystem::EUpVector>(-FbxAxisSystem::eZAxis), FbxAxisSystem::eParityOdd,
                FbxAxisSystem::eRightHanded)
      .ConvertScene(scene);

  FbxExporter* exporter = FbxExporter::Create(manager, "");
  if (!exporter) return false;
  // The callback casts its argument straight back to tData*, so exactly this pointer must be
  // passed.
  exporter->SetProgressCallback(&qzFbxExportContext::ProgressCallback, this);
  // The format -1 lets the SDK choose the writer from the file's extension, which is how "dae" and
  // "fbx" paths part ways.
  const bool opened = exporter->Initialize(path.c_str(), -1, manager->GetIOSettings());
  advance(1.0);
  if (!opened) return false;
  if (!exporter->SetFileExportVersion(FbxString("FBX201400"), FbxExporter::eNone)) return false;
  // With false the call blocks until writing has ended, so the scene, the store and the textures
  // may be freed as soon as it returns.
  return exporter->Export(scene, false);
}

void qzFbxExportContext::tData::applyState(const qzSpatial& spatial, FbxNode& node) {
  if (spatial.getCullingMode() == qzSpatial::CULL_ALWAYS) node.Show.Set(false);
  const qzGenericTransformation<float>& local = spatial.getLocalTransform();
  // A local transformation that is not held as rotation and scale is not written: the node keeps
  // the SDK's default placement, while the visibility set above still applies.
  if (!local.IsRSMatrix()) return;
  // The SDK's matrices hold points as rows: its 3x3 block is the
  // transposed column-vector rotation.
  FbxAMatrix rotation;
  const auto& matrix = local.GetRotate();
  // Example: a quarter turn about z has matrix(1, 0) = 1, which lands in row 0, column 1; GetR
  // then gives the angles (0, 0, 90) in degrees. Copying without the swap would turn it the other
  // way.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rotation.Set(r, c, double(matrix(c, r)));
  const FbxVector4 angles = rotation.GetR();
  node.LclRotation.Set(FbxDouble3(angles[0], angles[1], angles[2]));
  node.LclTranslation.Set(widened(local.GetTranslate()));
  node.LclScaling.Set(widened(local.GetScale()));
}

// Depth-first walk with one frame per open node; next remembers which child to take when the walk
// comes back from a subtree. Parents are converted before their children, because a child's SDK
// node is created under its parent's.
bool qzFbxExportContext::tData::convertChildren(qzSpatial& root, FbxNode& rootNode) {
  struct tFrame {
    const qzNode* source;
    FbxNode* target;
    int next;
  };
  applyState(root, rootNode);
  std::vector<tFrame> frames;
  // A root that is not a node has no children to visit: no frame is pushed and the answer is true.
  if (const qzNode* node = asNode(&root)) frames.push_back(tFrame{node, &rootNode, 0});
  const double step = kConversionUnits / double(spatialCount);
  while (!frames.empty()) {
    tFrame& frame = frames.back();
    if (frame.next >= frame.source->getNbChildren()) {
      frames.pop_back();
      continue;
    }
    if (cancelled()) return false;
    qzSpatial* child = frame.source->getChild(frame.next++);
    if (!child) continue;
    // Every spatial counted advances the progress, converted or not.
    advance(step);
    const auto conversion = conversions.find(&child->GetType());
    // Skipping before a frame is pushed is what drops the whole subtree; the same holds for a
    // failed conversion below.
    if (conversion == conversions.end()) continue;
    FbxNode* converted = conversion->second(*this, *frame.target, *child);
    if (!converted) continue;
    // Done here for all kinds of converted spatial, so the conversion functions need not set
    // transformation or visibility.
    applyState(*child, *converted);
    // The reference into frames dies with the push.
    if (const qzNode* node = asNode(child)) frames.push_back(tFrame{node, converted, 0});
  }
  return true;
}

// Static, like the other conversions, so that they share one signature in the table. Null tells
// convertChildren to leave out the subtree.
FbxNode* qzFbxExportContext::tData::convertNode(tData& data, FbxNode& parent, qzSpatial& child) {
  FbxNode* node = FbxNode::Create(&parent, child.GetName().c_str());
  if (!node) return nullptr;
  data.attachMetadata(child, *node);
  parent.AddChild(node);
  return node;
}

// The node joins its parent only after the mesh is known to be good, so a geometry that is left
// out can be undone by destroying the node alone.
FbxNode* qzFbxExportContext::tData::convertGeometry(tData& data, FbxNode& parent, qzSpatial& child) {
  auto& geometry = static_cast<qzTriMesh&>(child);
  FbxNode* node = FbxNode::Create(&parent, child.GetName().c_str());
  if (!node) return nullptr;
  data.attachMetadata(child, *node);
  FbxMesh* mesh = data.mesh(geometry);
  if (!mesh) {
    node->Destroy();
    return nullptr;
  }
  node->SetNodeAttribute(mesh);
  qzTextureState* textures = geometry.editTextureState(true);
  qzMaterialState* state = geometry.editMaterialState(true);
  // The material becomes number 0 of the node, the index that the mesh's material element holds. A
  // mesh shared by several nodes thus takes its look from the node that shows it.
  if (FbxSurfacePhong* material = data.material(state, textures)) node->AddMaterial(material);
  parent.AddChild(node);
  // With the store attached the mesh's content leaves memory here, and
  // comes back while the writer writes it.
  mesh->ContentUnload();
  return node;
}

// The curve gets no points; it only marks the node as a line. The buffers are tested and then left
// as they were found.
FbxNode* qzFbxExportContext::tData::convertLine(tData& data, FbxNode& parent, qzSpatial& child) {
  auto& line = static_cast<qzBaseGeometry&>(child);
  FbxNode* node = FbxNode::Create(&parent, child.GetName().c_str());
  if (!node) return nullptr;
  data.attachMetadata(child, *node);
  FbxNurbsCurve* curve = FbxNurbsCurve::Create(data.scene, "Super name");
  // The line's data must be readable, though its vertices are not written.
  const auto readable = [](qzDynamicLoadingResource* resource) {
    if (!resource) return false;
    if (resource->isCPUResident()) return true;
    // Data that is not in memory is loaded just to see whether it can be, and then dropped again.
    // Data already resident returned above and is not touched.
    qzRendererInterface::LoadCPUData(resource);
    const bool resident = resource->isCPUResident();
    if (resident) qzRendererInterface::DeleteCPUData(resource, false);
    return resident;
  };
  if (!curve || !readable(line.getVertexBuffer().get()) || !readable(line.getIndexBuffer().get())) {
    // The curve was created in the scene and is not yet attached to the node, so destroying the
    // node would not remove it.
    if (curve) curve->Destroy();
    node->Destroy();
    return nullptr;
  }
  node->SetNodeAttribute(curve);
  parent.AddChild(node);
  return node;
}

// Returns the cached SDK mesh for the geometry's key, or checks the buffers and builds one. All
// checks on the data come before the SDK mesh is created, so refusing a geometry leaves nothing to
// destroy.
FbxMesh* qzFbxExportContext::tData::mesh(qzTriMesh& geometry) {
  qzVertexBuffer* vertices = geometry.getVertexBuffer().get();
  qzIndexBuffer* indices = geometry.getIndexBuffer().get();
  if (!vertices || !indices) return nullptr;
  // The entry starts as null and is filled only at the end. A key that was refused stays null, so
  // later geometries with the same buffers and material state are left out without being checked
  // again.
  const auto [entry, inserted] = meshes.emplace(tMeshKey(vertices, indices, geometry.getMaterialState()), nullptr);
  if (!inserted) return entry->second;

  // Both loaders live to the end of the function, because the vertex and index data are read until
  // the last layer is filled.
  const qzDataLoader verticesResident(vertices);
  const qzDataLoader indicesResident(indices);
  const qzAttributes& attributes = vertices->GetAttributes();
  const int vertexCount = std::max(vertices->GetVertexQuantity(), 0);
  // Records are as wide as the buffer holds them, which a stored layout may
  // make wider than its channels.
  const int stride = vertices->GetVertexSizeByte();
  const int triangles = std::max(geometry.GetTriangleQuantity(), 0);
  const std::byte* vertexData = vertices->getDataByte();
  // What the writer would have to guess at leaves the geometry out: fewer
  // than three position floats, data that is not there, or a triangle
  // corner outside the vertices.
  if (attributes.GetPositionChannels() < 3 || !fitsInRecord(attributes.GetPositionOffsetByte(), 3, stride))
    return nullptr;
  if (vertexCount > 0 && !vertexData) return nullptr;
  // A vertex count raised past the array names records that are not there.
  if (std::int64_t(vertexCount) * std::int64_t(stride) > std::int64_t(vertices->GetChannelQuantityByte()))
    return nullptr;
  const bool shortIndices = indices->GetIndexType() == qzIndexBuffer::IBT_16;
  // Two triangles need at least 6 indices; surplus ones are ignored.
  if (indices->GetIndexSizeByte() == 0 || indices->GetIndexQuantity() < 3 * triangles) return nullptr;
  if (triangles > 0 && !indices->getData()) return nullptr;
  // One reader for both index widths, used by the check and by the polygons, so that what is
  // written is what was checked.
  const auto corner = [&](int position) -> std::int64_t {
    return shortIndices ? std::int64_t(indices->GetShortData()[position]) : std::int64_t(indices->getData()[position]);
  };
  for (int position = 0; position < 3 * triangles; ++position) {
    const std::int64_t index = corner(position);
    // With 4 vertices the indices 0 to 3 pass and 4 refuses the geometry; with no vertices, one
    // triangle is enough to refuse it.
    if (index < 0 || index >= vertexCount) return nullptr;
  }

  // A shared mesh carries the name and metadata of the geometry that was converted first; the
  // others keep their own on their nodes.
  FbxMesh* mesh = FbxMesh::Create(scene, geometry.GetName().c_str());
  if (!mesh) return nullptr;
  attachMetadata(geometry, *mesh);
  // Sizes the array first: the pointer taken next is valid only for that size.
  mesh->InitControlPoints(vertexCount);
  FbxVector4* points = mesh->GetControlPoints();
  const int positionOffset = attributes.GetPositionOffsetByte();
  for (int k = 0; k < vertexCount; ++k) {
    float p[3];
    std::memcpy(p, vertexData + std::size_t(k) * std::size_t(stride) + std::size_t(positionOffset), sizeof p);
    points[k].Set(double(p[0]), double(p[1]), double(p[2]), 1.0);
  }
  for (int t = 0; t < triangles; ++t) {
    // The first three arguments leave the polygon without a material, texture or group of its own;
    // the material comes from the element added below. Corners keep their order, and so the facing
    // of the triangle.
    mesh->BeginPolygon(-1, -1, -1, true);
    for (int k = 0; k < 3; ++k) mesh->AddPolygon(int(corner(3 * t + k)), -1);
    mesh->EndPolygon();
  }
  // Normals, tangents and binormals are optional: one with another number of channels, or one that
  // reaches past the record, is skipped and the mesh is still written. Only positions decide
  // whether it is.
  if (attributes.GetNormalChannels() == 3 && fitsInRecord(attributes.GetNormalOffsetByte(), 3, stride)) {
    auto* normals = vectorElement<FbxLayerElementNormal>(*mesh, vertexData, vertexCount, stride,
                                                         attributes.GetNormalOffsetByte());
    firstLayerWithout(*mesh, [](const FbxLayer& layer) { return layer.GetNormals() != nullptr; })
        ->SetNormals(normals);
  }
  if (attributes.GetTangentChannels() == 3 && fitsInRecord(attributes.GetTangentOffsetByte(), 3, stride)) {
    auto* tangents = vectorElement<FbxLayerElementTangent>(*mesh, vertexData, vertexCount, stride,
                                                           attributes.GetTangentOffsetByte());
    firstLayerWithout(*mesh, [](const FbxLayer& layer) { return layer.GetTangents() != nullptr; })
        ->SetTangents(tangents);
  }
  if (attributes.GetBitangentChannels() == 3 && fitsInRecord(attributes.GetBitangentOffsetByte(), 3, stride)) {
    auto* binormals = vectorElement<FbxLayerElementBinormal>(*mesh, vertexData, vertexCount, stride,
                                                             attributes.GetBitangentOffsetByte());
    firstLayerWithout(*mesh, [](const FbxLayer& layer) { return layer.GetBinormals() != nullptr; })
        ->SetBinormals(binormals);
  }
  for (int set = 0; set < attributes.GetMaxTCoords(); ++set) {
    const int offset = attributes.GetTCoordOffsetByte(set);
    if (attributes.GetTCoordChannels(set) != 2 || !fitsInRecord(offset, 2, stride)) continue;
    // The name carries the number of the coordinate set, and material() builds the same name to
    // bind a texture to it. If set 0 is skipped, set 1 is still "texture_1", though it then sits
    // on layer 0.
    FbxLayerElementUV* uvs = FbxLayerElementUV::Create(mesh, ("texture_" + std::to_string(set)).c_str());
    uvs->SetMappingMode(FbxLayerElement::eByControlPoint);
    uvs->SetReferenceMode(FbxLayerElement::eDirect);
    uvs->GetDirectArray().SetCount(vertexCount);
    FbxVector2* out = uvs->GetDirectArray().GetArray();
    for (int k = 0; k < vertexCount; ++k) {
      float uv[2];
      std::memcpy(uv, vertexData + std::size_t(k) * std::size_t(stride) + std::size_t(offset), sizeof uv);
      out[k].Set(double(uv[0]), double(uv[1]));
    }
    // A layer takes one diffuse UV element, so a second set finds layer 0 occupied and goes to
    // layer 1.
    firstLayerWithout(*mesh, [](const FbxLayer& layer) {
      return layer.GetUVs(FbxLayerElement::eTextureDiffuse) != nullptr;
    })->SetUVs(uvs, FbxLayerElement::eTextureDiffuse);
  }
  // Every polygon takes the node's material 0.
  FbxLayerElementMaterial* materialElement = mesh->CreateElementMaterial();
  // One index serves the whole mesh, so the index array gets a single entry.
  materialElement->SetMappingMode(FbxLayerElement::eAllSame);
  materialElement->SetReferenceMode(FbxLayerElement::eIndexToDirect);
  materialElement->GetIndexArray().Add(0);
  // Reached only with a complete mesh, which later geometries with the same key then share.
  entry->second = mesh;
  return mesh;
}

// Null states are valid parts of the key: geometries without either state share one SDK material
// made from the default material. A texture that cannot be written costs only itself, not the
// material.
FbxSurfacePhong* qzFbxExportContext::tData::material(qzMaterialState* state, qzTextureState* textures) {
  const auto [entry, inserted] = materials.emplace(tMaterialKey(state, textures), nullptr);
  if (!inserted) return entry->second;
  const qzMaterialState& source = state ? *state : *defaultMaterial;
  FbxSurfacePhong* material = FbxSurfacePhong::Create(scene, source.GetName().c_str());
  if (!material) return nullptr;
  material->ShadingModel.Set(FbxString("Phong"));
  material->Emissive.Set(widened(source.getEmissive()));
  material->Diffuse.Set(widened(source.getDiffuse()));
  // Alpha is opacity and the SDK's factor is transparency: alpha 1 gives 0, alpha 0.25 gives 0.75.
  material->TransparencyFactor.Set(1.0 - double(source.getAlpha()));
  material->Shininess.Set(double(source.getShininess()));
  entry->second = material;
  if (!textures) return material;

  for (int slot = 0; slot < textures->getNbTexture(); ++slot) {
    qzTexture* texture = textures->editTexture(std::uint32_t(slot));
    if (!texture || texture->getBaseTexType() != 1 || texture->getCompoundType() != 0 || !texture->GetImage())
      continue;
    const std::string file = textureFile(*texture->GetImage());
    if (file.empty()) continue;
    FbxFileTexture* fileTexture = FbxFileTexture::Create(scene, textures->GetName().c_str());
    if (!fileTexture) continue;
    fileTexture->SetFileName(file.c_str());
    fileTexture->SetTextureUse(FbxTexture::eStandard);
    fileTexture->SetMappingType(FbxTexture::eUV);
    fileTexture->SetMaterialUse(FbxFileTexture::eModelMaterial);
    fileTexture->SetSwapUV(false);
    // Of the texture's placement only the offset is passed on; scale and rotation are written as
    // neutral values.
    const Wm4::Vector2<float>& offset = texture->GetUVOffset();
    fileTexture->SetTranslation(double(offset[0]), double(offset[1]));
    fileTexture->SetScale(1.0, 1.0);
    fileTexture->SetRotation(0.0, 0.0);
    // Channels count from 1 and coordinate sets from 0: channel 1 is bound to "texture_0", the
    // name that mesh() gives to set 0.
    fileTexture->UVSet.Set(FbxString("texture_" + std::to_string(texture->GetChannel() - 1)));
    material->Diffuse.ConnectSrcObject(fileTexture);
  }
  return material;
}

// Writes the image as a PNG file once per run and returns its UTF-8 path, or an empty string. The
// cache entry starts empty, so an image that failed is not tried again for other textures.
std::string qzFbxExportContext::tData::textureFile(qzImage& image) {
  const auto [entry, inserted] = textureFiles.emplace(&image, std::string());
  if (!inserted) return entry->second;

  std::string name = image.GetName();
  // Separators in an image name would point to another folder: "wood/oak" becomes "wood_oak".
  qzStringUtils::ReplaceAllOccurences(name, "/", "_");
  qzStringUtils::ReplaceAllOccurences(name, "\\", "_");
  std::string folder = driver.getUtf8MediaFolder().empty() ? outputFolder : driver.getUtf8MediaFolder();
  // An output named without a folder has its textures beside it, in the
  // working folder, not at the root.
  if (folder.empty()) folder = ".";
  // Each file is made new, so that no file of the user's is overwritten
  // and then removed with the run's own.
  std::string path;
  for (int attempt = 0; attempt < kMaxTakenTextureNames; ++attempt) {
    // The counter is shared by all images of the run and moves with each attempt: if "wood_0.png"
    // exists, "wood_1.png" is tried, and the next image starts at 2.
    const std::string candidate = folder + "/" + name + "_" + std::to_string(textureCounter++) + ".png";
    const std::string local =
        qzStringUtils::convertCharset(candidate, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
    // O_EXCL makes the test for the name and the creation a single step, so a file that appears in
    // between is not opened by mistake.
    const int descriptor = ::open(local.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor >= 0) {
      ::close(descriptor);
      path = candidate;
      break;
    }
    // Any other error, such as a missing folder or missing rights, would come back for the next
    // name too, so the search ends.
    if (errno != EEXIST) return std::string();
  }
  if (path.empty()) return path;
  const std::string local = qzStringUtils::convertCharset(path, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
  if (!qzIoManager::get().getImageIOManager().saveImage(image, local)) {
    // The path is not in textureFiles yet, so cleanup would not find this file; it has to be
    // removed here.
    qzDirUtils::RemoveFileUtf8(path);
    return std::string();
  }
  // From here on cleanup owns the file and deletes it after the export.
  entry->second = path;
  return path;
}

// Links up to three metadata objects to the SDK object: one shared by all spatials with the same
// semantic record, one made anew for the instance values, and one shared by all instances of a
// definition. The shared ones are found by address, so the records must stay alive during the run.
void qzFbxExportContext::tData::attachMetadata(const qzSpatial& spatial, FbxObject& object) {
  const auto* semantic = firstMetadata<qzSemanticMetaData>(spatial, kSemanticMetadata);
  const auto* instance = firstMetadata<qzInstanceMetaData>(spatial, kInstanceMetadata);
  if (semantic && !semantic->get().empty()) {
    // A reference to the map's slot, so that creating the object also caches it; its properties
    // are added only that first time.
    FbxObjectMetaData*& component = componentMetadata[semantic];
    if (!component) {
      component = FbxObjectMetaData::Create(scene, kComponentMetadataName);
      if (component) addProperties(*component, semantic->get());
    }
    if (component) object.ConnectSrcObject(component);
  }
  if (instance && !instance->getInstanceMd().empty()) {
    if (FbxObjectMetaData* values = FbxObjectMetaData::Create(scene, kInstanceMetadataName)) {
      addProperties(*values, instance->getInstanceMd());
      object.ConnectSrcObject(values);
    }
  }
  // Also runs when the instance has no values of its own, as the shared object is what tells which
  // instances belong together.
  if (instance) {
    FbxObjectMetaData*& definition = definitionMetadata[instance->getInstanceDefId().get()];
    if (!definition) definition = FbxObjectMetaData::Create(scene, kDefinitionMetadataName);
    if (definition) object.ConnectSrcObject(definition);
  }
}

// Runs before and after an export and at destruction, and may find nothing to do: the maps are
// then empty and the pointers null.
void qzFbxExportContext::tData::cleanup() {
  componentMetadata.clear();
  definitionMetadata.clear();
  // The SDK objects go with their manager: caches that name them go too,
  // so that a later run of the same context starts clean.
  meshes.clear();
  materials.clear();
  // An empty path stands for an image that produced no file.
  for (const auto& [image, path] : textureFiles)
    if (!path.empty()) qzDirUtils::RemoveFileUtf8(path);
  textureFiles.clear();
  // The scene goes before its manager, whose destruction frees the objects made with it and would
  // leave this pointer dangling.
  if (scene) scene->Destroy(true);
  scene = nullptr;
  if (manager) manager->Destroy();
  manager = nullptr;
  // The scene referred to the store: it goes last.
  store.reset();
  defaultMaterial = nullptr;
}

// The writer reports totals and the notifier wants growth: reports of 10 and then 25 add 10 and
// 15. This relies on saveScene setting lastPercentage back to 0. Without run state the writer is
// told to go on.
bool qzFbxExportContext::ProgressCallback(void* args, float percentage, const char*) {
  auto* data = static_cast<tData*>(args);
  return !data || ForwardSdkProgress(data->notifier, data->lastPercentage, percentage);
}

} // namespace qz

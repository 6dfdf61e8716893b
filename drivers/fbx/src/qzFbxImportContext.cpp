// The import drives the SDK's importer into a scene of the SDK, then walks
// that scene's node tree once, depth first and without recursion (files may
// nest nodes a hundred thousand levels deep), building the scene graph as
// it goes. Materials, textures and metadata objects are converted once per
// run and shared; each SDK mesh is converted once and copied for the other
// nodes that use it. Everything of the SDK is freed before loadScene
// returns.

#include "FbxSdkProgress.h"
#include "qzFbxImportContextData.h"
#include "qzFbxMesh.h"

#include <qzFBX/qzFBXMeshDriver.h>
#include <qzFBX/qzFbxPeripheral.h>

#include <fbxsdk/fbxsdk.h>

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qz {

namespace {

constexpr double kProgressUnits = 201.0;

qzNode* asNode(qzSpatial* spatial) {
  return spatial && spatial->IsDerived(qzNode::TYPE) ? static_cast<qzNode*>(spatial) : nullptr;
}

} // namespace

qzFbxImportContext::tData::tData(const qzFBXMeshDriver& owner, bool loadHidden)
    : driver(owner), loadHiddenObjects(loadHidden) {}

qzFbxImportContext::qzFbxImportContext(const qzFBXMeshDriver& driver, bool loadHiddenObjects)
    : mData(std::make_unique<tData>(driver, loadHiddenObjects)) {}

qzFbxImportContext::~qzFbxImportContext() { mData->release(); }

bool qzFbxImportContext::tData::cancelled() const { return notifier && notifier->shouldCancel(); }

void qzFbxImportContext::tData::advance(double units) {
  if (notifier) notifier->incrementCurrentStepProgress(units);
}

void qzFbxImportContext::tData::release() {
  // The caches name SDK objects: they go with the manager.
  materialCache.clear();
  meshCache.clear();
  imageCache.clear();
  semanticCache.clear();
  definitionCache.clear();
  diffuseUVSets.clear();
  normals = nullptr;
  tangents = nullptr;
  binormals = nullptr;
  materials = nullptr;
  lastCreatedMesh = nullptr;
  scene = nullptr;
  if (manager) manager->Destroy();
  manager = nullptr;
}

bool qzFbxImportContext::loadScene(qzPointer<qzSpatial>& result, const std::string& utf8Path, qzCatalog<qzImage>&,
                                   qzProgressNotifierInterface* notifier,
                                   const qzPointer<qzMaterialState>& defaultMaterial, std::string& error) {
  tData& data = *mData;
  data.release();
  data.defaultMaterial = defaultMaterial ? defaultMaterial : qzPointer<qzMaterialState>(new qzMaterialState());
  data.notifier = notifier;
  data.lastProgress = 0.0f;
  data.meshCounter = 0;
  const bool loaded = data.importFile(result, utf8Path, error);
  data.release();
  data.defaultMaterial = nullptr;
  return loaded;
}

bool qzFbxImportContext::tData::importFile(qzPointer<qzSpatial>& result, const std::string& path,
                                           std::string& error) {
  manager = FbxManager::Create();
  if (!manager) return false;
  if (!qzFbxMesh::Register(*manager)) return false;
  FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
  if (!settings) return false;
  manager->SetIOSettings(settings);

  qzProgressNotifierGroupCloser closer;
  if (notifier) notifier->beginStepGroup(1, kProgressUnits, &closer);
  // The scene refers to the store while the manager lives: the manager
  // goes first, in every return below.
  // The store (its folder and its saver thread) only when content goes out.
  std::optional<qzFbxPeripheral> store;
  if (driver.usesOutOfCore()) store.emplace(driver.getUtf8OutOfCoreFolder());
  const std::string baseName = qzDirUtils::ExtractFileBaseName(path);
  fileFolder = qzDirUtils::ExtractFolder(path);
  settings->SetUserDataPtr(settings->GetUniqueID(), this);
  const auto finish = [&](bool outcome) {
    if (!driver.getUtf8MediaFolder().empty())
      qzDirUtils::ClearFolderUtf8(driver.getUtf8MediaFolder(), false, nullptr, nullptr);
    release();
    return outcome;
  };

  scene = FbxScene::Create(manager, baseName.c_str());
  if (!scene) return finish(false);
  if (store) scene->SetPeripheral(&*store);
  FbxImporter* importer = FbxImporter::Create(manager, "");
  if (!importer) return finish(false);
  importer->SetProgressCallback(&tData::importProgressCallback, this);
  const bool opened = importer->Initialize(path.c_str(), -1, manager->GetIOSettings());
  advance(1.0);
  if (!driver.getUtf8MediaFolder().empty())
    importer->SetEmbeddingExtractionFolder(driver.getUtf8MediaFolder().c_str());
  if (!opened) {
    release();
    return false;
  }
  if (!importer->Import(scene, false)) {
    error = "Fbx import error (" + std::to_string(int(importer->GetStatus().GetCode())) + ")";
    if (const char* text = importer->GetStatus().GetErrorString()) error += std::string(" ") + text;
    return finish(false);
  }
  return finish(convertScene(result, error));
}

bool qzFbxImportContext::tData::convertScene(qzPointer<qzSpatial>& result, std::string& error) {
  convertAxes();
  ++meshCounter;
  tNodeContext root;
  root.materials.push_back(tMaterialEntry{defaultMaterial, nullptr, {}});
  result = convertNodeTree(scene->GetRootNode(), root);
  if (!result) {
    error = "Fail to parse Fbx scene";
    return false;
  }
  const FbxSystemUnit& unit = scene->GetGlobalSettings().GetSystemUnit();
  result->setMetadata(new qzWorldUnitsMetaData(unit.GetScaleFactor() * 0.01 * unit.GetMultiplier()));
  return true;
}

void qzFbxImportContext::tData::convertAxes() {
  const FbxAxisSystem& system = scene->GetGlobalSettings().GetAxisSystem();
  int upSign = 1;
  int frontSign = 1;
  const int up = int(system.GetUpVector(upSign)) * upSign;
  const int front = int(system.GetFrontVector(frontSign)) * frontSign;
  const bool leftHanded = system.GetCoorSystem() == FbxAxisSystem::eLeftHanded;
  int targetUp = 0;
  int targetFront = 0;
  if (up == 3 || up == -3) {
    targetUp = 2;
    targetFront = 2;
  } else if (up == -2 || up == -1 || up == 1) {
    targetUp = -3;
    targetFront = 1;
  } else if (up == 2) {
    if (leftHanded) {
      targetUp = 2;
      targetFront = front;
    } else if (front == 2) {
      targetUp = 3;
      targetFront = -2;
    }
  } else if (leftHanded) {
    targetUp = up;
    targetFront = front;
  }
  if (targetUp == 0) return;
  FbxAxisSystem(static_cast<FbxAxisSystem::EUpVector>(targetUp), static_cast<FbxAxisSystem::EFrontVector>(targetFront),
                FbxAxisSystem::eRightHanded)
      .ConvertScene(scene);
}

qzPointer<qzSpatial> qzFbxImportContext::tData::convertNodeTree(FbxNode* root, const tNodeContext& rootContext) {
  // Each node's children share one context: the node they attach to and
  // the material slots they inherit.
  struct tFrame {
    FbxNode* node;
    std::shared_ptr<const tNodeContext> context;
  };
  std::vector<tFrame> pending;
  pending.push_back(tFrame{root, std::make_shared<const tNodeContext>(rootContext)});
  qzPointer<qzSpatial> rootResult;
  attachments.clear();
  conversionOrder.clear();
  bool atRoot = true;
  while (!pending.empty()) {
    // What is not visited once the user cancels gives nothing.
    if (cancelled()) break;
    const tFrame frame = std::move(pending.back());
    pending.pop_back();
    const bool isRoot = atRoot;
    atRoot = false;
    if (!frame.node) continue;
    tNodeContext context = *frame.context;
    qzPointer<qzSpatial> converted = convertNode(*frame.node, context);
    if (!converted) continue;
    applyLocalTransform(*frame.node, *converted);
    if (isRoot) rootResult = converted;
    const int children = frame.node->GetChildCount(false);
    if (children <= 0 || !asNode(converted.get())) continue;
    context.parent = converted;
    const auto shared = std::make_shared<const tNodeContext>(std::move(context));
    // Last child first, so that the first child's subtree is built first.
    for (int i = children - 1; i >= 0; --i) pending.push_back(tFrame{frame.node->GetChild(i), shared});
  }
  attachPending();
  return rootResult;
}

void qzFbxImportContext::tData::attach(qzNode& parent, qzSpatial& child) {
  const std::size_t order = conversionOrder.emplace(&parent, conversionOrder.size()).first->second;
  conversionOrder.emplace(&child, conversionOrder.size());
  attachments.push_back(tAttachment{order, &parent, &child});
}

void qzFbxImportContext::tData::attachPending() {
  // Attaching marks the child dirty up to the root. Parents converted last
  // take their children first, so each parent is still on its own when
  // its children arrive and every mark stops at once; each parent still
  // gets its children in conversion order. Attaching at once would walk
  // the whole chain above every node of a deep tree.
  std::stable_sort(attachments.begin(), attachments.end(),
                   [](const tAttachment& a, const tAttachment& b) { return a.parentOrder > b.parentOrder; });
  for (const tAttachment& attachment : attachments) attachment.parent->attachChild(attachment.child.get());
  attachments.clear();
  conversionOrder.clear();
}

qzPointer<qzSpatial> qzFbxImportContext::tData::convertNode(FbxNode& node, tNodeContext& context) {
  const bool hidden = !node.Show.Get() || node.Visibility.Get() < 0.1;
  if (hidden && !loadHiddenObjects) return nullptr;
  collectNodeMaterials(node, context.materials);
  const FbxNodeAttribute* attribute = node.GetNodeAttribute();
  const int type = attribute ? int(attribute->GetAttributeType()) : 0;
  qzNode* parent = asNode(context.parent.get());
  qzPointer<qzSpatial> result;
  if (type == FbxNodeAttribute::eUnknown || type == FbxNodeAttribute::eNull) {
    if (parent) {
      result = new qzNode();
      attach(*parent, *result);
    } else {
      result = new qzScene();
    }
    readNodeMetadata(node, result.get());
  } else if (type == FbxNodeAttribute::eMesh) {
    qzPointer<qzNode> container;
    if (!parent) {
      container = new qzScene();
    } else if (node.GetChildCount(false) > 0) {
      container = new qzNode();
      attach(*parent, *container);
    }
    // An attribute that calls itself a mesh without being one gives nothing.
    FbxMesh* source = node.GetMesh();
    qzPointer<qzSpatial> mesh = source ? convertMesh(*source, context.materials) : nullptr;
    qzNode* target = container ? container.get() : parent;
    if (mesh) attach(*target, *mesh);
    result = container ? qzPointer<qzSpatial>(container.get()) : mesh;
    if (result) readNodeMetadata(node, result.get());
  } else {
    driver.addErrorMessage(3, -1, attributeTypeName(type));
    return nullptr;
  }
  if (result) result->setCullingMode(hidden ? qzSpatial::CULL_ALWAYS : qzSpatial::CULL_DYNAMIC);
  return result;
}

const char* qzFbxImportContext::tData::attributeTypeName(int type) {
  switch (type) {
    case 1: return "Null attribute";
    case 2: return "Marker attribute";
    case 3: return "Skeleton attribute";
    case 5: return "Nurbs attribute";
    case 6: return "Patch attribute";
    case 7: return "Camera attribute";
    case 8: return "Stereo Camera attribute";
    case 9: return "Camera Switcher attribute";
    case 10:
    case 11: return "Light attribute";
    case 12: return "Optical Marker attribute";
    case 13: return "Nurbs Curve attribute";
    case 14: return "Trim Nurbs Surface attribute";
    case 15: return "Boundary attribute";
    case 16: return "Nurbs surface attribute";
    case 17: return "Shape attribute";
    case 18: return "LOD group attribute";
    case 19: return "Subdiv attribute";
    case 20: return "Cached effect attribute";
    case 21: return "Line attribute";
    default: return "Unspecified attribute";
  }
}

void qzFbxImportContext::tData::applyLocalTransform(FbxNode& node, qzSpatial& spatial) {
  if (const char* name = node.GetName()) spatial.SetName(name);
  qzGenericTransformation<float>& local = spatial.editLocalTransform(true);
  local.MakeIdentity();
  const FbxAMatrix matrix = node.EvaluateLocalTransform(FbxTime(0), FbxNode::eSourcePivot, false, false);
  const FbxVector4 t = matrix.GetT();
  const Wm4::Vector3<float> translate{float(t[0]), float(t[1]), float(t[2])};
  // NaN differs from everything, so it is set too.
  if (!(translate[0] == 0.0f && translate[1] == 0.0f && translate[2] == 0.0f)) local.SetTranslate(translate);
  FbxAMatrix rotation;
  rotation.SetR(matrix.GetR());
  // The SDK's rows are the column-vector matrix's columns.
  Wm4::Matrix3<float> rotate;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rotate(r, c) = float(rotation.Get(c, r));
  local.SetRotate(rotate);
  const FbxVector4 s = matrix.GetS();
  const Wm4::Vector3<float> scale{float(s[0]), float(s[1]), float(s[2])};
  if (!(scale[0] == 1.0f && scale[1] == 1.0f && scale[2] == 1.0f)) {
    if (scale[0] == scale[1] && scale[1] == scale[2])
      local.SetUniformScale(scale[0]);
    else
      local.SetScale(scale);
  }
  spatial.setDirty(0, true, false);
}

void qzFbxImportContext::tData::onMeshCreated(FbxMesh& mesh) {
  if (lastCreatedMesh) lastCreatedMesh->ContentUnload();
  ++meshCounter;
  lastCreatedMesh = &mesh;
}

bool qzFbxImportContext::tData::importProgressCallback(void* args, float percentage, const char*) {
  auto* data = static_cast<tData*>(args);
  return !data || ForwardSdkProgress(data->notifier, data->lastProgress, percentage);
}

} // namespace qz

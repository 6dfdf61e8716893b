// The walk of the kit's object tree, from the file's main object down to
// bodies and faces. Each kit object's type code chooses its parse step;
// components and bodies are built at their first meeting and cached for the
// load, every later meeting is an instance of what was built.
//
// The walk recurses once per level of the tree (a component and the
// instance that places it are two levels). Real assemblies are a few dozen
// levels deep; objects nested deeper than kMaxDepth are skipped with a
// DEBUG line, so that a file (or a chain of instances placing each other)
// cannot run the stack out.

#include "CaoHelpers.h"

#include <qzCoreTechno/qzCaoMeshDriver.h>
#include <qzCoreTechno/qzCoreTechnoInterface.h>

#include <qzSceneGraph/qzAnnotationMetaData.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>

#include <iostream>

namespace qz {

namespace {

// The save recursion in buildCtSaveModelRecurse is bounded by the same constant.
constexpr int kMaxDepth = cao::kMaxTreeDepth;

constexpr std::int32_t kSemanticId = 3;
constexpr std::int32_t kInstanceId = 4;
constexpr std::int32_t kAnnotationId = 5;

// A null result stands for "no parent node" in the parse steps, whether the pointer was null or
// the spatial is not a node.
qzNode* asNode(qzSpatial* spatial) {
  return spatial && spatial->IsDerived(qzNode::TYPE) ? static_cast<qzNode*>(spatial) : nullptr;
}

// Hidden objects are still built and attached; they are only culled, so they can be shown later.
qzSpatial::CullingMode cullingFor(bool shown) { return shown ? qzSpatial::CULL_DYNAMIC : qzSpatial::CULL_ALWAYS; }

std::string fileNameOf(const std::string& path) {
  std::string folder, file;
  qzDirUtils::SplitFolderFilename(path, folder, file);
  return file;
}

} // namespace

// Runs the parse step registered for a type code. False means an unknown type or a failed step,
// and it ends the walk at every level above. Callers test mParseFunctions first when an unknown
// type should be treated differently.
bool qzCaoMeshDriver::dispatch(int type, ParseState& state) {
  const auto found = mParseFunctions.find(type);
  if (found == mParseFunctions.end()) return false;
  Session& session = *mSession;
  // Answers true so that the siblings of the skipped object are still walked.
  if (session.walkDepth >= kMaxDepth) {
    qzLogObject(DEBUG, "ct", qzLog::editPtr())
        << "An object of file " << *state.fileName << " is nested deeper than " << kMaxDepth
        << " levels and is skipped (" << state.objectId << ")";
    return true;
  }
  // The depth belongs to the session and counts the steps now on the stack: a component at 0, an
  // instance inside it at 1, the component that instance places at 2.
  ++session.walkDepth;
  const bool parsed = (this->*found->second)(state);
  --session.walkDepth;
  return parsed;
}

// Starts the walk. The state keeps a pointer to fileName, so the string has to outlive this call's
// walk.
bool qzCaoMeshDriver::parseMainObject(std::uint64_t mainObjectId, const std::string& fileName) {
  int type = 0;
  if (!mCtInterface->askObjectType(mainObjectId, type) || !mParseFunctions.count(type)) return false;
  ParseState state;
  state.fileName = &fileName;
  state.objectId = mainObjectId;
  qzRttiInterface* clone = nullptr;
  // The walk begins with its own copy of the default material, or a plain one when cloning fails.
  // Components and instances with a material of their own replace it for what lies below them.
  if (mSession->defaultMaterial->Clone(clone))
    state.material = static_cast<qzMaterialState*>(clone);
  else
    state.material = new qzMaterialState();
  return dispatch(type, state);
}

bool qzCaoMeshDriver::parseComponent(ParseState& state) {
  // The kind is 0 for a part, 1 for an assembly and 2 for a component. parseElement hands it to
  // the children as parentKind, which parseBody examines.
  state.kind = 2;
  return parseElement(state);
}

bool qzCaoMeshDriver::parsePart(ParseState& state) {
  state.kind = 0;
  return parseElement(state);
}

bool qzCaoMeshDriver::parseAssembly(ParseState& state) {
  state.kind = 1;
  return parseElement(state);
}

// The unloaded types take the same path as the loaded ones; parseElement decides through
// isExternalReference whether there is content to walk.
bool qzCaoMeshDriver::parseUnloadedComponent(ParseState& state) {
  state.kind = 2;
  return parseElement(state);
}

bool qzCaoMeshDriver::parseUnloadedAssembly(ParseState& state) {
  state.kind = 1;
  return parseElement(state);
}

bool qzCaoMeshDriver::parseUnloadedPart(ParseState& state) {
  state.kind = 0;
  return parseElement(state);
}

// The first meeting builds a node, caches it and walks the children under it; later meetings only
// place an instance of the cached node. Returning true without a node skips this object, returning
// false stops the walk.
bool qzCaoMeshDriver::parseElement(ParseState& state) {
  qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
  Session& session = *mSession;
  const std::uint64_t objectId = state.objectId;
  qzNode* parentNode = asNode(state.parent);
  std::string objectName;
  getObjectName(objectId, objectName);
  // The names set by the placing instance win over the component's own: the original name first,
  // then the instance name, then objectName.
  const std::string& displayName =
      !state.originalName.empty() ? state.originalName : (!state.name.empty() ? state.name : objectName);

  // The empty entry made here marks the object as met. Each path below that skips the object must
  // erase it, or the next meeting would try to instance a null node.
  auto [entry, firstMeeting] = session.componentCache.try_emplace(objectId);
  if (!firstMeeting) {
    if (!parentNode) {
      std::cout << "qzCaoMeshDriver::parseElement weird, parent node is empty !!!! " << std::endl;
      return false;
    }
    if (session.componentsInWalk.count(objectId)) {
      // Met again while its own children are walked: a cycle in the file.
      qzLogObject(DEBUG, "ct", qzLog::editPtr())
          << "A component from file " << *state.fileName << " contains itself (" << objectId << ","
          << displayName << "): the inner occurrence is skipped";
      return session.reportProgress();
    }
    qzPointer<qzSpatial> instance = instanciateComponent(state.instanceId, parentNode, state.transform, displayName,
                                                         objectId, entry->second.get(), state.metadata);
    // Collected from the finished instance, so the hook sees the metadata the instance really
    // carries. If no instance was made, the hook is still called, with an empty list.
    tMetadataList hookMetadata;
    if (instance) {
      for (std::int32_t id : {kSemanticId, kAnnotationId, kInstanceId})
        if (const auto& item = instance->getMetadata(id)) hookMetadata.push_back(item);
    }
    onComponent(objectId, state.parentComponentId, state.transform, hookMetadata, objectName, !state.visible);
    if (instance) {
      instance->setCullingMode(cullingFor(state.visible));
      parentNode->attachChild(instance.get());
    }
    return session.reportProgress();
  }

  // Counts first meetings only; repeated placements report progress without raising it.
  ++session.componentDone;
  bool isXRef = kit.isExternalReference(objectId);
  bool pathMissing = false;
  std::string externalPath;
  if (isXRef) {
    const char* external = nullptr;
    if (!kit.askExternalDefinition(objectId, external)) {
      pathMissing = true;
    } else {
      externalPath = external ? external : "";
      // Only the file names are compared, so "a/wheel.x" and "b/wheel.x" count as the same file.
      const bool sameFile = fileNameOf(externalPath) == fileNameOf(*state.fileName);
      // This is a list handle, with 0 for no list, and not a number of children. It is only tested
      // here, so it is released at once.
      const std::uint32_t children = kit.askComponentChildren(objectId);
      kit.releaseList(children);
      // A reference back into this very file, with content, is walked as
      // a loaded component.
      if (children != 0) isXRef = !sameFile;
    }
  }

  tMetadataList metadata;
  createSpatialMetadatas(objectId, metadata, true, &state.metadata);
  if (isXRef && pathMissing) {
    qzLogObject(DEBUG, "ct", qzLog::editPtr())
        << "A component from file " << *state.fileName << " has XRef errors (" << objectId << "," << displayName
        << "," << externalPath << ")";
    // With the entry gone, another placement of this component is treated as a first meeting and
    // checked again.
    session.componentCache.erase(objectId);
    return true;
  }

  qzPointer<qzSpatial> node;
  if (isXRef) {
    node = addXRefComponent(objectId, displayName, state.transform, metadata, externalPath);
    if (node) node->setCullingMode(cullingFor(state.visible));
    onXrefComponent(objectId, state.parentComponentId, state.transform, metadata, objectName, externalPath,
                    !state.visible);
  } else {
    node = addComponent(objectId, displayName, state.transform, metadata, parentNode != nullptr,
                        kit.isPart(objectId), kit.isAssembly(objectId));
    if (node) node->setCullingMode(cullingFor(state.visible));
    onComponent(objectId, state.parentComponentId, state.transform, metadata, objectName, !state.visible);
  }
  if (!node) {
    session.componentCache.erase(objectId);
    return true;
  }
  // An object without a parent node is a root and goes to the session's output.
  if (parentNode)
    parentNode->attachChild(node.get());
  else
    session.output->emplace_back(node.get());

  ParseState child = state.makeChild();
  // The node already carries the placement, so what lies below starts from identity; otherwise the
  // transform would be applied twice.
  child.transform.MakeIdentity();
  child.parentComponentId = state.instanceId;
  child.instanceId = objectId;
  qzPointer<qzMaterialState> own;
  if (getMaterial(objectId, own)) child.material = own;
  child.parent = node.get();
  if (!session.reportProgress()) return false;
  child.parentKind = state.kind;
  // The entry is looked up again: the map may have grown since.
  session.componentCache[objectId] = node;
  // The node of an external reference is complete as it is; its children are not walked here.
  if (isXRef) return true;

  const std::uint32_t list = kit.askComponentChildren(objectId);
  if (list == 0) return false;
  // The ids are copied out and the kit's list is released before any recursion, so no list stays
  // open while deeper levels ask for their own.
  std::vector<std::uint64_t> children;
  for (std::uint64_t id = kit.nextListItem(list); id != 0; id = kit.nextListItem(list)) children.push_back(id);
  kit.releaseList(list);

  const int counted[] = {kit.getBodyType(),      kit.getInstanceType(), kit.getFaceType(),
                         kit.getComponentType(), kit.getPartType(),     kit.getAssemblyType()};
  int bodiesOrFaces = 0, loaded = 0;
  for (std::uint64_t id : children) {
    int type = 0;
    if (!kit.askObjectType(id, type)) return false;
    for (int known : counted) loaded += type == known;
    bodiesOrFaces += type == counted[0] || type == counted[2];
  }
  // One body next to one instance gives bodiesOrFaces 1 and loaded 2, hence true. A single body
  // gives loaded 1, and two instances give bodiesOrFaces 0, both false.
  const bool hasSiblings = bodiesOrFaces > 0 && loaded >= 2;

  session.componentsInWalk.insert(objectId);
  // The destructor removes the id on every way out, including the early return in the loop. An id
  // left behind would make later, legitimate placements look like a cycle.
  struct WalkGuard {
    Session& session;
    std::uint64_t id;
    ~WalkGuard() { session.componentsInWalk.erase(id); }
  } guard{session, objectId};
  for (std::uint64_t id : children) {
    int type = 0;
    kit.askObjectType(id, type);
    // Types without a parse step are passed over here, because dispatch would answer false and end
    // the walk.
    if (!mParseFunctions.count(type)) continue;
    child.objectId = id;
    child.hasSiblings = hasSiblings;
    // The same child state serves all siblings, so the body and face counts that the steps raise
    // run on from one sibling to the next.
    if (!dispatch(type, child)) return false;
  }
  return true;
}

// Turns the kit's rotation, translation and scale into one placement and passes it, with the
// instance's name, visibility, metadata and material, to the referenced object. It builds no node
// itself.
bool qzCaoMeshDriver::parseInstance(ParseState& state) {
  qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
  const std::uint64_t instanceId = state.objectId;
  tTransform placement;
  double m[16];
  auto identity = [&m] {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
  };

  // m is reset before each of the three queries, so that nothing from the previous answer is read
  // as part of the next. The indices divisible by 5 (0, 5, 10, 15) are the diagonal.
  identity();
  if (!kit.askInstanceMatrix(instanceId, m)) return false;
  const auto f = [&m](int i) { return static_cast<float>(m[i]); };
  const Wm4::Matrix3<float> rows{f(0), f(1), f(2), f(4), f(5), f(6), f(8), f(9), f(10)};
  // The kit stores each axis as a run of three, hence the transpose. For a quarter turn about z,
  // m[0..2] is (0, 1, 0), which must become the first column of the rotation, not its first row.
  if (rows != Wm4::Matrix3<float>(1.0f, 1.0f, 1.0f)) placement.SetRotate(rows.Transpose());

  identity();
  if (!kit.askInstanceTranslation(instanceId, m)) return false;
  const Wm4::Vector3<float> translation{f(12), f(13), f(14)};
  if (translation != Wm4::Vector3<float>(0.0f, 0.0f, 0.0f)) placement.SetTranslate(translation);

  identity();
  if (!kit.askInstanceScale(instanceId, m)) return false;
  const Wm4::Vector3<float> scale{f(0), f(5), f(10)};
  // Compared after rounding to float, so a scale of 1.0000000001 counts as 1 and is not set.
  if (scale != Wm4::Vector3<float>(1.0f, 1.0f, 1.0f)) {
    if (scale[0] == scale[1] && scale[1] == scale[2])
      placement.SetUniformScale(scale[0]);
    else
      placement.SetScale(scale);
  }

  std::uint64_t referenced = 0;
  if (!kit.askInstanceChild(instanceId, referenced)) return false;

  ParseState child = state.makeChild();
  // For component 10 holding instance 20 of component 30, state.instanceId is 10 here. Component
  // 30 is then parsed with parentComponentId 10 and instanceId 20.
  child.parentComponentId = state.instanceId;
  child.instanceId = instanceId;
  readSemanticMetadata(instanceId, child.metadata);
  getObjectName(instanceId, child.name);
  getObjectOriginalName(instanceId, child.originalName);
  child.visible = kit.isShown(instanceId);
  qzPointer<qzMaterialState> own;
  if (getMaterial(instanceId, own)) child.material = own;
  // Directly below a component state.transform is identity and the placement stands alone. When an
  // instance refers to another instance, the placements accumulate, the outer one applied last.
  child.transform.Product(state.transform, placement);

  // An instance that refers to nothing is skipped without failing the walk.
  if (referenced == 0) return true;
  child.objectId = referenced;
  int type = 0;
  if (!kit.askObjectType(referenced, type) || !mParseFunctions.count(type)) {
    std::cout << "qzCaoMeshDriver::parseInstance : Unknown component type" << std::endl;
    return false;
  }
  return dispatch(type, child);
}

bool qzCaoMeshDriver::parseBody(ParseState& state) {
  qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
  Session& session = *mSession;
  const std::uint64_t bodyId = state.objectId;
  if (state.parentKind != 0 && !state.hasSiblings) std::cout << "Weird case, never encountered" << std::endl;
  qzNode* parentNode = asNode(state.parent);
  // Raised before the cache is consulted, so repeated and empty bodies use up a number too.
  ++state.bodyCount;
  const bool shown = kit.isShown(bodyId);

  auto [entry, firstMeeting] = session.bodyCache.try_emplace(bodyId);
  if (!firstMeeting) {
    if (!parentNode) {
      std::cout << "qzCaoMeshDriver::parseBody weird, parent node is empty !!!! " << std::endl;
      return false;
    }
    qzSpatial* built = entry->second.get();
    qzPointer<qzSpatial> node = instanciateBody(state.instanceId, parentNode, state.transform,
                                                built ? built->GetName() : std::string(), bodyId, built,
                                                state.metadata);
    // Nothing was built for the body (an empty one): nothing to repeat.
    if (!node) return true;
    // An instance that is not a node is wrapped in one before it gets its culling mode and is
    // attached.
    if (!asNode(node.get())) node = addIntermediateNode(bodyId, parentNode, node.get(), state.bodyCount);
    if (!node) return true;
    node->setCullingMode(cullingFor(shown));
    parentNode->attachChild(node.get());
    return true;
  }

  std::string bodyName;
  getObjectName(bodyId, bodyName);
  tGeometryList geometries;
  if (!buildGeometries(geometries, bodyId, bodyName, state.bodyCount, state.material)) return false;
  // The null cache entry is left in place on purpose: the next meeting finds it and does not build
  // the geometries again.
  if (geometries.empty()) {
    std::cout << "qzCaoMeshDriver::parseBody A body was empty" << std::endl;
    return true;
  }
  tMetadataList metadata;
  if (session.loadMetadata) {
    qzPointer<qzSemanticMetaData> semantic = new qzSemanticMetaData();
    readSemanticMetadata(bodyId, semantic->edit());
    // Metadata is attached only if the kit had something to read for this body.
    if (!semantic->get().empty()) metadata.emplace_back(semantic.get());
  }
  qzPointer<qzSpatial> node = addBody(bodyId, state.instanceId, bodyName, state.transform, metadata, geometries,
                                      parentNode, true, state.bodyCount, shown);
  auto cached = session.bodyCache.find(bodyId);
  if (!node) {
    // Unlike an empty body, one for which addBody gave no node is forgotten and tried again at its
    // next meeting.
    session.bodyCache.erase(cached);
    return true;
  }
  node->setCullingMode(cullingFor(shown));
  if (!parentNode)
    session.output->emplace_back(node.get());
  else if (node.get() != parentNode)
    parentNode->attachChild(node.get());
  cached->second = node;
  return true;
}

bool qzCaoMeshDriver::parseFace(ParseState& state) {
  std::cout << "qzCaoMeshDriver::parseFace code not validated" << std::endl;
  ++state.faceCount;
  qzNode* parentNode = asNode(state.parent);
  std::string faceName;
  getObjectName(state.objectId, faceName);
  qzPointer<qzGeometry> geometry;
  if (!buildGeometry(geometry, state.objectId, faceName, state.faceCount)) return false;
  // Success without a geometry means there is nothing to show for this face, and the walk goes on.
  if (!geometry) return true;
  geometry->SetName(faceName);
  tMetadataList metadata;
  createSpatialMetadatas(state.objectId, metadata, true, nullptr);
  for (const qzPointer<qzMetadataInterface>& item : metadata) geometry->setMetadata(item.get());
  // The geometry hangs directly under the parent, with no node between them, so it has to carry
  // the transform itself.
  geometry->editLocalTransform(true) = state.transform;
  if (parentNode)
    parentNode->attachChild(geometry.get());
  else
    mSession->output->emplace_back(geometry.get());
  return true;
}

// Does nothing here. parseElement calls it for first and repeated meetings alike, with the
// component's own name instead of the display name, and the last argument is true when the
// component is hidden.
void qzCaoMeshDriver::onComponent(std::uint64_t, std::uint64_t, const tTransform&, const tMetadataList&,
                                  const std::string&, bool) {}

// Called in place of onComponent at the first meeting of an external reference, with its path
// added; repeated placements go through onComponent.
void qzCaoMeshDriver::onXrefComponent(std::uint64_t, std::uint64_t, const tTransform&, const tMetadataList&,
                                      const std::string&, const std::string&, bool) {}

} // namespace qz

// The scene walks and object queries of qzMeshUtils.

#include <qzSceneGraph/qzMeshUtils.h>

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzFalloffTexture.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <cstring>
#include <iostream>
#include <vector>

namespace qz {

namespace {

// One collecting walk: an object is visited before its children, in slot
// order; ignored and always-culled objects are skipped with their subtrees
// unless the context takes them. The root is refused only when null or
// ignored. The walk keeps its own stack, so a chain of any depth needs no
// more than the list of what is left to visit; the visits only read the tree.
struct WalkContext {
  bool includeIgnored = false;
  bool includeAlwaysCulled = true;
};

bool refused(const qzSpatial* spatial, const WalkContext& context) {
  if (!spatial) return true;
  if (spatial->isIgnored() && !context.includeIgnored) return true;
  return false;
}

// Pushes the children of a node, the first on top.
void pushChildren(qzSpatial* spatial, std::vector<qzSpatial*>& stack) {
  if (!spatial->IsDerived(qzNode::TYPE)) return;
  auto* node = static_cast<qzNode*>(spatial);
  for (int i = node->getNbChildren(); i-- > 0;)
    if (qzSpatial* child = node->getChild(i)) stack.push_back(child);
}

template <class Visit> void walkFromRoot(qzSpatial* root, const WalkContext& context, const Visit& visit) {
  if (refused(root, context)) return;
  visit(root);
  std::vector<qzSpatial*> stack;
  pushChildren(root, stack);
  while (!stack.empty()) {
    qzSpatial* spatial = stack.back();
    stack.pop_back();
    if (refused(spatial, context)) continue;
    if (spatial->getCullingMode() == qzSpatial::CULL_ALWAYS && !context.includeAlwaysCulled) continue;
    visit(spatial);
    pushChildren(spatial, stack);
  }
}

template <class T> void collect(std::vector<T*>& out, qzSpatial* root, bool includeIgnored, const qzRtti& kind) {
  out.clear();
  walkFromRoot(root, {includeIgnored, true}, [&](qzSpatial* spatial) {
    if (spatial->IsDerived(kind)) out.push_back(static_cast<T*>(spatial));
  });
}

// The geometry of the subtree reached through spatials whose flags under
// the mask are set (or clear), pre-order.
void withFlags(qzSpatial* root, std::vector<qzGeometry*>& out, std::uint32_t mask, bool wanted) {
  std::vector<qzSpatial*> stack{root};
  while (!stack.empty()) {
    qzSpatial* spatial = stack.back();
    stack.pop_back();
    if (!spatial || ((spatial->getDirtinessFlags() & mask) != 0) != wanted) continue;
    if (spatial->IsDerived(qzGeometry::TYPE)) out.push_back(static_cast<qzGeometry*>(spatial));
    pushChildren(spatial, stack);
  }
}

bool derivesFromName(const qzRtti* type, const char* name) {
  for (; type; type = type->GetBaseType())
    if (std::strcmp(type->GetName(), name) == 0) return true;
  return false;
}

// Keyframe controllers are known by their stream type name, so that this
// question needs nothing of the animation code.
bool animated(const qzSpatial* spatial, const std::vector<std::string>& names) {
  for (int i = 0; i < spatial->GetControllerQuantity(); ++i) {
    const qzController* controller = spatial->GetController(i);
    if (controller && derivesFromName(&controller->GetType(), "qzCore.qzKeyframeController")) return true;
  }
  for (const std::string& name : names)
    if (spatial->GetName() == name) return true;
  return false;
}

void appendImage(std::vector<qzImage*>& out, const qzTexture* texture) {
  out.push_back(const_cast<qzTexture*>(texture)->GetImage());
}

void appendImages(const qzBaseGeometry* geometry, std::vector<qzImage*>& out, bool filter, std::int32_t type) {
  const qzTextureState* state = geometry ? geometry->getTextureState() : nullptr;
  if (!state) return;
  for (int i = 0; i < state->getNbTexture(); ++i) {
    const qzTexture* texture = state->getTexture(std::uint32_t(i));
    if (!texture || (filter && texture->getBaseTexType() != type)) continue;
    const qzTexture::CompoundTexture compound = texture->getCompoundType();
    if (compound == qzTexture::CT_STANDARD) {
      appendImage(out, texture);
    } else if (compound == qzTexture::CT_MIX && texture->IsDerived(qzMixTexture::TYPE)) {
      const auto* mix = static_cast<const qzMixTexture*>(texture);
      if (mix->getMap1()) appendImage(out, mix->getMap1().get());
      if (mix->getMap2()) appendImage(out, mix->getMap2().get());
    } else if (compound == qzTexture::CT_FALLOFF && texture->IsDerived(qzFalloffTexture::TYPE)) {
      const auto* falloff = static_cast<const qzFalloffTexture*>(texture);
      if (falloff->getMap1()) appendImage(out, falloff->getMap1().get());
      if (falloff->getMap2()) appendImage(out, falloff->getMap2().get());
    } else {
      std::cerr << "not supported yet" << std::endl;
    }
  }
}

template <class Test> bool anyTexture(const qzGeometry* geometry, const Test& test) {
  const qzTextureState* state = geometry ? geometry->getTextureState() : nullptr;
  if (!state) return false;
  for (int i = 0; i < state->getNbTexture(); ++i)
    if (const qzTexture* texture = state->getTexture(std::uint32_t(i)); texture && test(*texture)) return true;
  return false;
}

} // namespace

// ------------------------------------------------------------------ walks

void qzMeshUtils::GetMeshes(std::vector<qzGeometry*>& out, qzSpatial* root, bool includeIgnored) {
  collect(out, root, includeIgnored, qzGeometry::TYPE);
}
void qzMeshUtils::GetMeshes(std::vector<qzRenderableSpatial*>& out, qzSpatial* root, bool includeIgnored) {
  collect(out, root, includeIgnored, qzRenderableSpatial::TYPE);
}
void qzMeshUtils::GetMeshes(std::vector<qzSpatial*>& out, qzSpatial* root, bool includeIgnored) {
  collect(out, root, includeIgnored, qzSpatial::TYPE);
}
void qzMeshUtils::GetMeshes(std::vector<qzTriMesh*>& out, qzSpatial* root, bool includeIgnored) {
  collect(out, root, includeIgnored, qzTriMesh::TYPE);
}

void qzMeshUtils::GetObjectsByName(const std::string& name, qzNode* root, std::vector<qzSpatial*>& out,
                                   bool includeIgnored) {
  walkFromRoot(root, {includeIgnored, true}, [&](qzSpatial* spatial) {
    if (spatial->GetName() == name) out.push_back(spatial);
  });
}

void qzMeshUtils::GetImages(qzSpatial* root, std::vector<qzImage*>& out, bool) {
  walkFromRoot(root, {false, true}, [&](qzSpatial* spatial) {
    if (spatial->IsDerived(qzBaseGeometry::TYPE)) appendImages(static_cast<qzBaseGeometry*>(spatial), out, false, 0);
  });
}

void qzMeshUtils::GetqzGeometriesWithFlag(qzSpatial* root, std::vector<qzGeometry*>& out, std::uint32_t mask, bool) {
  withFlags(root, out, mask, true);
}

void qzMeshUtils::GetqzGeometriesWithoutFlag(qzSpatial* root, std::vector<qzGeometry*>& out, std::uint32_t mask,
                                             bool) {
  withFlags(root, out, mask, false);
}

// ------------------------------------------------------------------ textures

void qzMeshUtils::GetImages(qzBaseGeometry* geometry, std::vector<qzImage*>& out, qzTexture::TexType type) {
  appendImages(geometry, out, type != qzTexture::BUMP, type);
}

void qzMeshUtils::GetImages(const std::vector<qzBaseGeometry*>& geometries, std::vector<qzImage*>& out) {
  for (const qzBaseGeometry* geometry : geometries) appendImages(geometry, out, false, 0);
}

void qzMeshUtils::GetTextures(const qzBaseGeometry* geometry, std::vector<qzTexture*>& out, qzTexture::TexType) {
  const qzTextureState* state = geometry ? geometry->getTextureState() : nullptr;
  if (!state) return;
  for (int i = 0; i < state->getNbTexture(); ++i)
    out.push_back(const_cast<qzTexture*>(state->getTexture(std::uint32_t(i))));
}

void qzMeshUtils::hasOpacity(const qzGeometry* geometry, bool& transparent, bool& opacityMap) {
  if (!geometry) return;
  if (const qzMaterialState* material = geometry->getMaterialState(); material && material->getAlpha() < 0.01f)
    transparent = true;
  if (anyTexture(geometry, [](const qzTexture& t) { return t.getBaseTexType() == qzTexture::OPACITY; }))
    opacityMap = true;
}

bool qzMeshUtils::hasTextureType(const qzGeometry* geometry, qzTexture::TexType type) {
  return anyTexture(geometry, [type](const qzTexture& t) { return t.getBaseTexType() == type; });
}

// ------------------------------------------------------------------ queries

int qzMeshUtils::GetLODLevel(const qzSpatial* spatial) {
  if (!spatial) return 0;
  for (const qzSpatial *child = spatial, *parent = spatial->getParent(); parent;
       child = parent, parent = parent->getParent()) {
    if (!parent->IsDerived(qzLODNode::TYPE)) continue;
    const int index = static_cast<const qzLODNode*>(parent)->getChildIndex(child);
    return index < 0 ? 0 : index;
  }
  return 0;
}

qzLODNode* qzMeshUtils::GetLODParent(qzSpatial* spatial) {
  for (qzSpatial* parent = spatial ? spatial->editParent() : nullptr; parent; parent = parent->editParent())
    if (parent->IsDerived(qzLODNode::TYPE)) return static_cast<qzLODNode*>(parent);
  return nullptr;
}

qzSpatial* qzMeshUtils::getFirstAnimatedAncestor(qzSpatial* spatial, const std::vector<std::string>& names) {
  for (; spatial; spatial = spatial->editParent())
    if (animated(spatial, names)) return spatial;
  return nullptr;
}

bool qzMeshUtils::hasGeometricAnimation(const qzSpatial* spatial, const std::vector<std::string>& names) {
  for (; spatial; spatial = spatial->getParent())
    if (animated(spatial, names)) return true;
  return false;
}

void qzMeshUtils::computeAABB(Wm4::Vector3<float>& centre, Wm4::Vector3<float>& extent, const qzBoundingVolume& bound) {
  centre = bound.getCenter();
  extent = bound.getExtent();
}

// Counted references keep the spatial and the node alive while they leave
// the parents that may have held their last reference.
void qzMeshUtils::removeChildFromLODNode(qzSpatial* spatial) {
  if (!spatial || !spatial->editParent()) return;
  const qzPointer<qzSpatial> keep(spatial);
  qzSpatial* parent = spatial->editParent();
  if (!parent->IsDerived(qzNode::TYPE)) return;
  auto* node = static_cast<qzNode*>(parent);
  if (!parent->IsDerived(qzLODNode::TYPE)) {
    node->removeChild(spatial);
    return;
  }
  const qzPointer<qzSpatial> keepNode(node);
  int children = 0;
  for (int i = 0; i < node->getNbChildren(); ++i)
    if (node->getChild(i)) ++children;
  node->removeChild(spatial);
  qzSpatial* grandParent = node->editParent();
  if (children == 1 && grandParent && grandParent->IsDerived(qzNode::TYPE))
    static_cast<qzNode*>(grandParent)->removeChild(node);
}

} // namespace qz

/*
 * Implements the scene tree: parent and child links, the attribute and materials attached as
 * source objects, and transforms computed from the local properties. A node's mParent and its
 * place in the parent's mChildren are kept in step by AddChild, RemoveChild and Unlink, and the
 * tree walks rely on that. Attributes and materials are found by filtering the connected sources
 * by class, so their order is the order of the connections.
 */
#include "FbxClassRecord.h"
#include "FbxOwnProperty.h"

#include <fbxsdk/FbxMesh.h>
#include <fbxsdk/FbxNode.h>
#include <fbxsdk/FbxNodeAttribute.h>
#include <fbxsdk/FbxSurfaceMaterial.h>

#include <algorithm>

using fbxsdk_impl::ownProperty;

FBXSDK_OBJECT_IMPLEMENT(FbxNode, FbxObject)

FbxNode::FbxNode(FbxManager& manager, const char* name) : FbxObject(manager, name) {
  LclTranslation = ownProperty(this, FbxLocalTranslationDT, "Lcl Translation", FbxDouble3(0, 0, 0), true);
  LclRotation = ownProperty(this, FbxLocalRotationDT, "Lcl Rotation", FbxDouble3(0, 0, 0), true);
  // Scaling defaults to 1, so an untouched node has the identity as its local transform.
  LclScaling = ownProperty(this, FbxLocalScalingDT, "Lcl Scaling", FbxDouble3(1, 1, 1), true);
  Show = ownProperty(this, FbxBoolDT, "Show", true);
  Visibility = ownProperty(this, FbxVisibilityDT, "Visibility", 1.0, true);
}

// The recursive count covers descendants but not the node itself: two children, one of them with
// three of its own, give 5. An explicit list of pending nodes keeps deep trees off the call stack.
int FbxNode::GetChildCount(bool recursive) const {
  if (!recursive) return static_cast<int>(mChildren.size());
  int count = 0;
  std::vector<const FbxNode*> pending(1, this);
  while (!pending.empty()) {
    const FbxNode* node = pending.back();
    pending.pop_back();
    count += static_cast<int>(node->mChildren.size());
    pending.insert(pending.end(), node->mChildren.begin(), node->mChildren.end());
  }
  return count;
}

FbxNode* FbxNode::GetChild(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= mChildren.size()) return nullptr;
  return mChildren[static_cast<std::size_t>(index)];
}

// Refuses null, the node itself, nodes of another manager and ancestors, which would close a
// cycle. Adding a node that is already a child moves it to the end.
bool FbxNode::AddChild(FbxNode* child) {
  if (!child || child == this || child->GetFbxManager() != GetFbxManager()) return false;
  // Only a node with children can be an ancestor of this one: adding leaves
  // (as trees are built) never walks up the tree.
  if (!child->mChildren.empty())
    for (const FbxNode* node = mParent; node; node = node->mParent)
      if (node == child) return false;
  // Must come before mParent is set, because RemoveChild resets it to null.
  if (child->mParent) child->mParent->RemoveChild(child);
  child->mParent = this;
  mChildren.push_back(child);
  return true;
}

// Unlinks the child without destroying it; returns null if it is not a direct child.
FbxNode* FbxNode::RemoveChild(FbxNode* child) {
  const auto found = std::find(mChildren.begin(), mChildren.end(), child);
  if (!child || found == mChildren.end()) return nullptr;
  mChildren.erase(found);
  child->mParent = nullptr;
  return child;
}

// Returns the former attribute, which is disconnected but not destroyed. It is disconnected first
// because GetNodeAttribute takes the first attribute among the sources.
FbxNodeAttribute* FbxNode::SetNodeAttribute(FbxNodeAttribute* attribute) {
  FbxNodeAttribute* previous = GetNodeAttribute();
  if (previous == attribute) return previous;
  if (previous) DisconnectSrcObject(previous);
  if (attribute) ConnectSrcObject(attribute);
  return previous;
}

FbxNodeAttribute* FbxNode::GetNodeAttribute() const {
  return FbxCast<FbxNodeAttribute>(GetSrcObject(FbxCriteria::ObjectType(FbxNodeAttribute::ClassId), 0));
}

FbxMesh* FbxNode::GetMesh() const { return FbxCast<FbxMesh>(GetNodeAttribute()); }

// Returns the material's slot, the index GetMaterial takes, or -1 on failure. With sources [mesh,
// matA, matB], adding matB ends at slot 1, as just matA is counted before it.
int FbxNode::AddMaterial(FbxSurfaceMaterial* material) {
  if (!material || !ConnectSrcObject(material)) return -1;
  // One pass over the sources: asking for the i-th material scans them from
  // the start each time, which made a node of n slots cost n^3.
  const FbxCriteria materials = FbxCriteria::ObjectType(FbxSurfaceMaterial::ClassId);
  int slot = 0;
  for (int i = 0, count = GetSrcObjectCount(); i < count; ++i) {
    const FbxObject* source = GetSrcObject(i);
    if (source == material) return slot;
    if (materials.IsValid(source)) ++slot;
  }
  return -1;
}

int FbxNode::GetMaterialCount() const { return GetSrcObjectCount(FbxCriteria::ObjectType(FbxSurfaceMaterial::ClassId)); }

FbxSurfaceMaterial* FbxNode::GetMaterial(int index) const {
  return FbxCast<FbxSurfaceMaterial>(GetSrcObject(FbxCriteria::ObjectType(FbxSurfaceMaterial::ClassId), index));
}

// Built from the current property values; the time, pivot and other arguments have no influence.
FbxAMatrix FbxNode::EvaluateLocalTransform(FbxTime, EPivotSet, bool, bool) {
  const FbxDouble3 t = LclTranslation.Get();
  const FbxDouble3 r = LclRotation.Get();
  const FbxDouble3 s = LclScaling.Get();
  return FbxAMatrix(FbxVector4(t[0], t[1], t[2]), FbxVector4(r[0], r[1], r[2]), FbxVector4(s[0], s[1], s[2]));
}

FbxAMatrix FbxNode::EvaluateGlobalTransform(FbxTime time, EPivotSet pivotSet, bool applyTarget, bool forceEval) {
  FbxAMatrix global = EvaluateLocalTransform(time, pivotSet, applyTarget, forceEval);
  // Walks up to the root, putting each ancestor's matrix on the left: for root A, child B and this
  // node C the result is A * B * C. Matrix products do not commute, so the order matters.
  for (FbxNode* node = mParent; node; node = node->mParent)
    global = node->EvaluateLocalTransform(time, pivotSet, applyTarget, forceEval) * global;
  return global;
}

// The counterpart of EvaluateLocalTransform: splits the matrix into the three properties it reads.
void FbxNode::SetLocalTransform(const FbxAMatrix& transform) {
  const FbxVector4 t = transform.GetT();
  const FbxVector4 r = transform.GetR();
  const FbxVector4 s = transform.GetS();
  LclTranslation.Set(FbxDouble3(t[0], t[1], t[2]));
  LclRotation.Set(FbxDouble3(r[0], r[1], r[2]));
  LclScaling.Set(FbxDouble3(s[0], s[1], s[2]));
}

void FbxNode::Destroy(bool recursive) {
  // Without recursion the children survive; Unlink leaves them without a parent.
  if (!recursive) {
    FbxObject::Destroy(false);
    return;
  }
  // A system node that belongs to a document is not destroyed by a recursive call, and its subtree
  // stays as well.
  if (GetObjectFlags(eSystem) && GetDocument()) return;
  std::vector<FbxObject*> subtree;
  std::vector<FbxNode*> pending(1, this);
  while (!pending.empty()) {
    FbxNode* node = pending.back();
    pending.pop_back();
    // The whole subtree, this node included, is gathered before anything is destroyed, as the walk
    // needs intact child lists.
    subtree.push_back(node);
    pending.insert(pending.end(), node->mChildren.begin(), node->mChildren.end());
  }
  DestroyTogether(subtree);
}

void FbxNode::Unlink() {
  // A dying parent clears its own list, so searching it for each child would be wasted work.
  // Otherwise this node must be in the parent's list, since erasing the end iterator is undefined.
  if (mParent && !mParent->IsDying()) {
    auto& siblings = mParent->mChildren;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  }
  mParent = nullptr;
  for (FbxNode* child : mChildren)
    if (!child->IsDying()) child->mParent = nullptr;
  mChildren.clear();
  FbxObject::Unlink();
}

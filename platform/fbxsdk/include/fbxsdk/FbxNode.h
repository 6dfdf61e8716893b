#pragma once

#include <fbxsdk/FbxAMatrix.h>
#include <fbxsdk/FbxObject.h>
#include <fbxsdk/FbxTime.h>

#include <vector>

class FbxMesh;
class FbxNodeAttribute;
class FbxSurfaceMaterial;

/// A node of a scene's tree: a name, a local transformation (translation,
/// Euler rotation in degrees, scaling), visibility, at most one attribute and
/// material slots. The attribute and the materials are source connections of
/// the node, in connection order; children are kept in order and a node has
/// at most one parent.
class FBXSDK_EXPORT FbxNode : public FbxObject {
  FBXSDK_OBJECT_DECLARE(FbxNode)

  enum EPivotSet : int { eSourcePivot = 0, eDestinationPivot = 1 };

  FbxPropertyT<FbxDouble3> LclTranslation;
  FbxPropertyT<FbxDouble3> LclRotation;
  FbxPropertyT<FbxDouble3> LclScaling;
  /// Whether the node is drawn at all (true unless set).
  FbxPropertyT<bool> Show;
  /// Opacity-like visibility, 1.0 unless set.
  FbxPropertyT<double> Visibility;

  // --- Hierarchy ----------------------------------------------------------
  FbxNode* GetParent() const { return mParent; }
  /// Direct children, or with `recursive` every node below (counted without
  /// recursion, so any depth is fine).
  int GetChildCount(bool recursive = false) const;
  FbxNode* GetChild(int index) const;
  /// Appends `child`, moving it from its former parent. False for null, for
  /// the node itself and for one of its ancestors (no cycles).
  bool AddChild(FbxNode* child);
  /// Detaches the child; null when it is no child of this node.
  FbxNode* RemoveChild(FbxNode* child);

  // --- Attribute and materials --------------------------------------------
  /// Replaces the attribute (null removes it) and answers the former one.
  FbxNodeAttribute* SetNodeAttribute(FbxNodeAttribute* attribute);
  FbxNodeAttribute* GetNodeAttribute() const;
  /// The attribute when it is a mesh.
  FbxMesh* GetMesh() const;
  /// Appends a material slot; answers its index, or -1 for null.
  int AddMaterial(FbxSurfaceMaterial* material);
  int GetMaterialCount() const;
  FbxSurfaceMaterial* GetMaterial(int index) const;

  // --- Transformations ----------------------------------------------------
  /// translation · rotation · scaling of the local properties. The stand-in
  /// has no animation and no pivots: time, pivot set and flags change
  /// nothing.
  FbxAMatrix EvaluateLocalTransform(FbxTime time = FbxTime(), EPivotSet pivotSet = eSourcePivot,
                                    bool applyTarget = false, bool forceEval = false);
  /// The product of the local transformations from the root down to here.
  FbxAMatrix EvaluateGlobalTransform(FbxTime time = FbxTime(), EPivotSet pivotSet = eSourcePivot,
                                     bool applyTarget = false, bool forceEval = false);
  /// Sets the three local properties from an affine transformation.
  void SetLocalTransform(const FbxAMatrix& transform);

  /// With `recursive`, also destroys every node below (without recursion).
  void Destroy(bool recursive = false) override;

protected:
  FbxNode(FbxManager& manager, const char* name);
  void Unlink() override;

private:
  FbxNode* mParent = nullptr;
  std::vector<FbxNode*> mChildren;
};

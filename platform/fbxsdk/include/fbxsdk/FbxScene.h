#pragma once

#include <fbxsdk/FbxDocument.h>

class FbxGlobalSettings;
class FbxNode;

/// A document holding a node tree under its root node, with global
/// settings. The root node (named "RootNode") and the settings are system
/// members: they live exactly as long as the scene, and Destroy on them does
/// nothing.
class FBXSDK_EXPORT FbxScene : public FbxDocument {
  FBXSDK_OBJECT_DECLARE(FbxScene)

  FbxNode* GetRootNode() const { return mRootNode; }
  FbxGlobalSettings& GetGlobalSettings() { return *mGlobalSettings; }
  const FbxGlobalSettings& GetGlobalSettings() const { return *mGlobalSettings; }

protected:
  using FbxDocument::FbxDocument;
  void Construct(const FbxObject* from) override;

private:
  FbxNode* mRootNode = nullptr;
  FbxGlobalSettings* mGlobalSettings = nullptr;
};

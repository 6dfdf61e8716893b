/*
 * Sets up a new scene with its root node and global settings, both made after the base Construct
 * and flagged eSystem.
 */
#include "FbxClassRecord.h"

#include <fbxsdk/FbxGlobalSettings.h>
#include <fbxsdk/FbxNode.h>
#include <fbxsdk/FbxScene.h>

FBXSDK_OBJECT_IMPLEMENT(FbxScene, FbxDocument)

void FbxScene::Construct(const FbxObject* from) {
  FbxDocument::Construct(from);
  mRootNode = FbxNode::Create(this, "RootNode");
  mGlobalSettings = FbxGlobalSettings::Create(this, "GlobalSettings");
  mRootNode->SetObjectFlags(eSystem, true);
  mGlobalSettings->SetObjectFlags(eSystem, true);
}

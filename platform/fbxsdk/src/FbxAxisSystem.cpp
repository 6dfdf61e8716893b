/*
 * Describes a coordinate system by a signed up axis, a front axis picked by parity from the other
 * two, and a handedness, and moves scenes between such systems. ConvertScene builds one matrix
 * from the scene's recorded system and this one, applies it at the top of the node tree, then
 * records the new system.
 */
#include "FbxAxisConversion.h"

#include <fbxsdk/FbxAxisSystem.h>
#include <fbxsdk/FbxGlobalSettings.h>
#include <fbxsdk/FbxNode.h>
#include <fbxsdk/FbxScene.h>

#include <cstdlib>

FbxAxisSystem::FbxAxisSystem(EUpVector up, EFrontVector front, ECoordSystem coordSystem) {
  const int upAxis = std::abs(static_cast<int>(up));
  const int frontAxis = std::abs(static_cast<int>(front));
  // Nothing is assigned until all three arguments pass, so a bad one never leaves the system half
  // set.
  if (upAxis < eXAxis || upAxis > eZAxis || frontAxis < eParityEven || frontAxis > eParityOdd ||
      (coordSystem != eRightHanded && coordSystem != eLeftHanded))
    return;
  mUp = upAxis;
  mUpSign = up < 0 ? -1 : 1;
  mFront = frontAxis;
  mFrontSign = front < 0 ? -1 : 1;
  mCoordSystem = coordSystem;
}

FbxAxisSystem::EUpVector FbxAxisSystem::GetUpVector(int& sign) const {
  sign = mUpSign;
  return static_cast<EUpVector>(mUp);
}

FbxAxisSystem::EFrontVector FbxAxisSystem::GetFrontVector(int& sign) const {
  sign = mFrontSign;
  return static_cast<EFrontVector>(mFront);
}

bool FbxAxisSystem::operator==(const FbxAxisSystem& other) const {
  return mUp == other.mUp && mUpSign == other.mUpSign && mFront == other.mFront && mFrontSign == other.mFrontSign &&
         mCoordSystem == other.mCoordSystem;
}

void FbxAxisSystem::GetAxes(double up[3], double front[3], double side[3]) const {
  const int upIndex = mUp - 1;
  // The two other axes in X, Y, Z order: even parity takes the first.
  const int first = upIndex == 0 ? 1 : 0;
  // With up on Y, upIndex is 1: first is 0 (X) and second is 2 (Z).
  const int second = upIndex == 2 ? 1 : 2;
  const int frontIndex = mFront == eParityEven ? first : second;
  for (int i = 0; i < 3; ++i) {
    up[i] = i == upIndex ? mUpSign : 0.0;
    front[i] = i == frontIndex ? mFrontSign : 0.0;
  }
  // Side is up cross front, negated for left-handed systems: up +Y and front +Z give side +X when
  // right-handed, -X otherwise.
  const double handedness = mCoordSystem == eRightHanded ? 1.0 : -1.0;
  side[0] = handedness * (up[1] * front[2] - up[2] * front[1]);
  side[1] = handedness * (up[2] * front[0] - up[0] * front[2]);
  side[2] = handedness * (up[0] * front[1] - up[1] * front[0]);
}

void FbxAxisSystem::ConvertScene(FbxScene* scene) const {
  if (!scene) return;
  FbxGlobalSettings& settings = scene->GetGlobalSettings();
  if (settings.GetAxisSystem() == *this) return;
  const FbxAMatrix conversion = fbxsdk_impl::axisConversion(settings.GetAxisSystem(), *this);

  FbxNode* root = scene->GetRootNode();
  const FbxAMatrix rootLocal = root->EvaluateLocalTransform();
  // Exactly one level takes the conversion, since deeper nodes inherit it. An identity root stays
  // identity and its direct children are converted instead.
  if (!rootLocal.IsIdentity(1e-12)) {
    root->SetLocalTransform(conversion * rootLocal);
  } else {
    for (int i = 0; i < root->GetChildCount(); ++i) {
      FbxNode* child = root->GetChild(i);
      child->SetLocalTransform(conversion * child->EvaluateLocalTransform());
    }
  }
  // Without this, a second call would pass the equality test above and convert the nodes again.
  settings.SetAxisSystem(*this);
}

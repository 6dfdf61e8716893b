#pragma once

#include <fbxsdk/FbxAxisSystem.h>
#include <fbxsdk/FbxObject.h>
#include <fbxsdk/FbxSystemUnit.h>

/// The scene-wide settings: the axis system and the length unit. Every
/// scene owns one (FbxScene::GetGlobalSettings).
class FBXSDK_EXPORT FbxGlobalSettings : public FbxObject {
  FBXSDK_OBJECT_DECLARE(FbxGlobalSettings)

  const FbxAxisSystem& GetAxisSystem() const { return mAxisSystem; }
  void SetAxisSystem(const FbxAxisSystem& axisSystem) { mAxisSystem = axisSystem; }
  /// Centimetres unless set.
  const FbxSystemUnit& GetSystemUnit() const { return mSystemUnit; }
  void SetSystemUnit(const FbxSystemUnit& unit) { mSystemUnit = unit; }

protected:
  using FbxObject::FbxObject;
  void Construct(const FbxObject* from) override;

private:
  FbxAxisSystem mAxisSystem;
  FbxSystemUnit mSystemUnit;
};

#pragma once

#include <fbxsdk/fbxsdkExport.h>

class FbxScene;

/// Which axis of a scene points up, which to the front and whether the axes
/// are right- or left-handed. The front axis is named by its parity: of the
/// two axes that are not up, even is the first in X, Y, Z order and odd the
/// second (Y up: even X, odd Z). A negative up or front value names the
/// negative direction of the axis (`static_cast<EUpVector>(-eZAxis)`).
/// A plain value.
class FBXSDK_EXPORT FbxAxisSystem {
public:
  enum EUpVector : int { eXAxis = 1, eYAxis = 2, eZAxis = 3 };
  enum EFrontVector : int { eParityEven = 1, eParityOdd = 2 };
  enum ECoordSystem : int { eRightHanded = 0, eLeftHanded = 1 };

  /// Y up, front +odd (+Z), right-handed.
  FbxAxisSystem() = default;
  /// Out-of-range values (up other than ±1..3, front other than ±1..2,
  /// coordinate system other than 0 or 1) give the default system.
  FbxAxisSystem(EUpVector up, EFrontVector front, ECoordSystem coordSystem);

  EUpVector GetUpVector(int& sign) const;
  EFrontVector GetFrontVector(int& sign) const;
  ECoordSystem GetCoorSystem() const { return mCoordSystem; }
  bool operator==(const FbxAxisSystem& other) const;
  bool operator!=(const FbxAxisSystem& other) const { return !(*this == other); }

  /// The unit vector (x, y, z) of up, front and the third axis. The third
  /// axis is up × front in a right-handed system and its opposite in a
  /// left-handed one.
  void GetAxes(double up[3], double front[3], double side[3]) const;

  /// Re-expresses the scene in this axis system: the rotation (or, across
  /// handedness, mirroring) that maps the scene's current up, front and third
  /// axis onto this system's is put in front of the transformations of the
  /// root's children (or of the root itself when its own transformation is
  /// not the identity), and the scene's global settings take this system.
  /// Control points are not changed. Nothing happens when the systems are
  /// equal.
  void ConvertScene(FbxScene* scene) const;

private:
  int mUp = eYAxis;
  int mUpSign = 1;
  int mFront = eParityOdd;
  int mFrontSign = 1;
  ECoordSystem mCoordSystem = eRightHanded;
};

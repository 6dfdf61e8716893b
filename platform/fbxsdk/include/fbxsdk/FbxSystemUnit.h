#pragma once

#include <fbxsdk/fbxsdkExport.h>

/// A length unit: scale factor × multiplier centimetres. A plain value.
class FBXSDK_EXPORT FbxSystemUnit {
public:
  constexpr FbxSystemUnit(double scaleFactor = 1.0, double multiplier = 1.0)
      : mScaleFactor(scaleFactor), mMultiplier(multiplier) {}

  constexpr double GetScaleFactor() const { return mScaleFactor; }
  constexpr double GetMultiplier() const { return mMultiplier; }
  bool operator==(const FbxSystemUnit& other) const {
    return mScaleFactor == other.mScaleFactor && mMultiplier == other.mMultiplier;
  }

  static const FbxSystemUnit mm;
  static const FbxSystemUnit cm;
  static const FbxSystemUnit dm;
  static const FbxSystemUnit m;
  static const FbxSystemUnit km;
  static const FbxSystemUnit Inch;
  static const FbxSystemUnit Foot;

private:
  double mScaleFactor;
  double mMultiplier;
};

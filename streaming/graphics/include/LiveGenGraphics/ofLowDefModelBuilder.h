#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofGeometryManager.h>

#include <string>

namespace qz {
class qzCoreMeshDriver;
class qzGeometry;
}

namespace of {

class ofBuildProperties;
class ofGeometricDbCache;

/// Bakes a build's low-definition geometry into one ready-to-draw model: a
/// copy of its source model's coarse mesh (from "ld.ofgeom") placed at every
/// geometry instance of the cache, joined into one vertex and one 32-bit
/// index buffer whose vertices carry the instance id (fog channel) and the
/// material build id, written by the given mesh driver (normally as
/// "lowDef.qub" of the local cache folder).
///
/// The builder keeps references to the cache and the build properties: the
/// caller keeps both alive and unchanged during a build. One build per
/// builder, on the caller's thread; no lock. The placed copies are written
/// in chunks on the process's concurrent pool when there is one (the
/// chunks read the cache, write their own ranges and end before the build
/// goes on), else on the caller's thread. Every object made during a
/// build is released when it returns, but the model saved, which the
/// builder holds until `takeSavedModel` (the caller then needs no second
/// read of the file it has just written).
///
/// Failures return false with the reason in getLastError(), which a later
/// success never clears; a raised cancel flag and a failed geometry load
/// return false and leave the text as it was. Logs no failure line of its
/// own (the caller does); DEBUG "ofgeom" lines time the steps, and one
/// WARNING tells that instance ids above 16777216 were stored rounded.
class LIVEGENGRAPHICS_EXPORT ofLowDefModelBuilder {
public:
  ofLowDefModelBuilder(const ofGeometricDbCache& cache, const ofBuildProperties& properties);
  ofLowDefModelBuilder(const ofLowDefModelBuilder& other);
  ~ofLowDefModelBuilder();

  /// Reads `lowDefPathUtf8` (compressed with the build's method), bakes and
  /// saves to `outputPathUtf8` through `meshDriver` (not owned). `format` 0
  /// keeps float normals and a float material channel; any other value the
  /// compact layout (xyz16 normals, material id's low 16 bits). `cancel` is
  /// polled, never written.
  bool buildLowDefGemetricModelUtf8(const std::string& lowDefPathUtf8, qz::qzCoreMeshDriver* meshDriver,
                                    const std::string& outputPathUtf8, ofGeometryManager::GeometryFormat format,
                                    const bool& cancel);

  std::string getLastError() const { return mLastError; }

  /// The model the last successful build saved, exactly as the file holds
  /// it, given up by the builder; null after a failure, for a build without
  /// low-definition geometry (the file holds an empty node) and once taken.
  qz::qzPointer<qz::qzGeometry> takeSavedModel();

private:
  ofLowDefModelBuilder& operator=(const ofLowDefModelBuilder&) = delete;

  std::string mLastError;
  qz::qzPointer<qz::qzGeometry> mSavedModel;
  const ofGeometricDbCache& mGeometricDbCache;
  const ofBuildProperties& mBuildProperties;
};

} // namespace of

#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofGeometryManager.h>

#include <qzSceneGraph/qzPointer.h>

#include <string>

namespace qz {
class qzCoreMeshDriver;
class qzGeometry;
class qzObject;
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
  /// polled through an atomic view, never written: a qz::qzCancelFlag's
  /// `flag()` may be raised from another thread.
  bool buildLowDefGemetricModelUtf8(const std::string& lowDefPathUtf8, qz::qzCoreMeshDriver* meshDriver,
                                    const std::string& outputPathUtf8, ofGeometryManager::GeometryFormat format,
                                    const bool& cancel);

  /// The same build in two steps, so that a caller can hand a copy of the
  /// model on before the save ends: the bake reads and bakes and holds the
  /// model (no file is written); the save writes the held model, gives it
  /// up and holds it for `takeSavedModel` as the one-step build does. The
  /// file holds the same bytes either way. A save without a bake fails.
  /// The save writes "<output>.part", syncs it to the disk, renames it to
  /// the output and syncs the output's folder, all on the calling thread:
  /// once it returns true, the file is there whole after a crash too. A
  /// failed save leaves neither file.
  bool bakeLowDefGeometricModelUtf8(const std::string& lowDefPathUtf8, ofGeometryManager::GeometryFormat format,
                                    const bool& cancel);
  bool saveBakedModelUtf8(qz::qzCoreMeshDriver* meshDriver, const std::string& outputPathUtf8);
  /// Between the two steps: a model object of its own over the baked
  /// model's two buffers (no array is copied) with its bound, for a caller
  /// that hands it to another thread while the save runs. The save only
  /// reads the buffers and never changes their reference counts; the other
  /// thread may read them and drop its model, never write them. Null for a
  /// build without low-definition geometry.
  qz::qzPointer<qz::qzGeometry> shareBakedModel() const;
  /// Between the two steps: the baked model itself (or the empty node of a
  /// build without low-definition geometry), for a caller that must hold it
  /// beyond the save.
  qz::qzPointer<qz::qzObject> getBakedModel() const;

  std::string getLastError() const { return mLastError; }

  /// The model the last successful build saved, exactly as the file holds
  /// it, given up by the builder; null after a failure, for a build without
  /// low-definition geometry (the file holds an empty node) and once taken.
  qz::qzPointer<qz::qzGeometry> takeSavedModel();

private:
  ofLowDefModelBuilder& operator=(const ofLowDefModelBuilder&) = delete;

  std::string mLastError;
  /// Baked and not yet saved: the model, or an empty node for a build
  /// without low-definition geometry.
  qz::qzPointer<qz::qzObject> mBaked;
  qz::qzPointer<qz::qzGeometry> mSavedModel;
  const ofGeometricDbCache& mGeometricDbCache;
  const ofBuildProperties& mBuildProperties;
};

} // namespace of

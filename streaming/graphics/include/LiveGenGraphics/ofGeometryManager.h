#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSystem/qzVersionRecord.h>

#include <Wm4/Vector4.h>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace qz {
class GeometryUploader;
class qzCutPlane;
class qzGeometry;
class qzIndexBuffer;
class qzSpatial;
class qzVertexBuffer;
} // namespace qz

namespace ofLoader {
class Request;
}

namespace LiveGenGraphics {

/// The version of the streamed-geometry graphics library: 1.0.0.11 of June
/// 2026. The texts live as long as the program; the flags are ignored.
struct LIVEGENGRAPHICS_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace LiveGenGraphics

namespace of {

class ofDMUInfo;
class ofGeometricDbCache;
class ofVisualStateTable;
struct SourceModel;

/// The render-side store of one streamed build's high-definition geometry:
/// per source model the buffers resident in video memory and the instances
/// the loader wants drawn, the low-definition model and the two dynamic
/// low-definition geometries, the scene's cut planes with every instance
/// classified against them, the video memory in use, and whether hardware
/// instancing can be used (probed once, at construction).
///
/// An engine controller: every operation runs on the GUI thread (the thread
/// of the GL context); the only other reader is the scheduler's
/// `getGeometryFormat`, fixed at construction. No lock. Owns its records,
/// their buffers and instance sets; the visual-state table and the cut
/// planes are not owned.
class LIVEGENGRAPHICS_EXPORT ofGeometryManager : public qz::qzGenericControllerInterface {
public:
  /// 0 standard (float normals, material id in texture-coordinate channel
  /// 0); any other value compact (short normals, material id in user
  /// unsigned-short channel 1).
  using GeometryFormat = std::uint32_t;

  /// The placed instances of one source model: three parallel arrays and
  /// the classification bytes, plus what the high-definition pass builds
  /// for instanced drawing (thrown away whenever the record changes).
  struct LIVEGENGRAPHICS_EXPORT InstancesOfSourceModel {
    InstancesOfSourceModel();
    ~InstancesOfSourceModel();
    InstancesOfSourceModel(const InstancesOfSourceModel& other);
    InstancesOfSourceModel& operator=(const InstancesOfSourceModel& other);
    InstancesOfSourceModel(InstancesOfSourceModel&& other) noexcept;
    InstancesOfSourceModel& operator=(InstancesOfSourceModel&& other) noexcept;

    std::size_t size() const { return mInstanceIds.size(); }
    bool empty() const { return mInstanceIds.empty(); }

    /// Column-major 4 x 4 placements, 16 floats each.
    std::vector<float> mMatrices;
    std::vector<std::uint32_t> mInstanceIds;
    /// Centre x, y, z and radius.
    std::vector<float> mBoundingSpheres;
    /// 0 not classified, 1 straddles an enabled cut plane, 2 straddles none.
    std::vector<std::uint8_t> mCutPlaneStates;
    std::uint32_t mVertexArray = 0;
    qz::qzPointer<qz::qzVertexBuffer> mInstanceBuffer;
  };

  /// Sums over the records; "loaded" holds both buffers, "used" is loaded
  /// with a non-empty direct set.
  struct LIVEGENGRAPHICS_EXPORT ResourceStatistics {
    ResourceStatistics() { clear(); }
    void clear();

    std::uint64_t mLoadedVertexBytes;
    std::uint64_t mLoadedIndexBytes;
    std::uint64_t mUsedVertexBytes;
    std::uint64_t mUsedIndexBytes;
    std::uint64_t mUsedInstanceCount;
    std::uint64_t mLoadedSourceModelCount;
    std::uint64_t mUsedSourceModelCount;
    std::uint64_t mLoadedTriangleCount;
    std::uint64_t mUsedTriangleCount;
    std::uint64_t mInstanceTriangleCount;
    std::array<std::uint64_t, 4> mDynamicLowDefCounters;
  };

  /// Bits of getGeometryUpdateFlags.
  enum GeometryUpdateFlag : std::uint8_t {
    GUF_InstancesReplaced = 1,
    GUF_BecameDrawable = 2,
    GUF_StoppedBeingDrawable = 4
  };

  static constexpr std::uint64_t kDynamicLowDefUploadBudget = 10485760;
  /// Bytes of one record, for the memory line.
  static constexpr std::uint64_t kRecordBytes = 264;

  /// Probes hardware instancing on the installed hardware renderer (the
  /// OpenGL renderer with its context current, else unsupported).
  ofGeometryManager(ofVisualStateTable& table, GeometryFormat format);
  ~ofGeometryManager() override;
  ofGeometryManager(const ofGeometryManager&) = delete;
  ofGeometryManager& operator=(const ofGeometryManager&) = delete;

  /// Prepares the manager for a build: a record per source model and the
  /// low-definition model from the build's local cache ("lowDef.qub").
  /// True when the model file was read; false (with a CRITICAL line only
  /// when reportErrors) otherwise, the records being made all the same;
  /// false without a line for an invalid cache or one without source models.
  /// `savedModel` (not null) is the model that "lowDef.qub" holds, as its
  /// builder has just saved it: taken as it is, the file is not read again.
  bool setDMU(const ofGeometricDbCache& cache, const ofDMUInfo& dmu, bool reportErrors,
              qz::qzGeometry* savedModel = nullptr);
  /// Puts `model` (not null) in place of the low-definition model: the same
  /// drawing in a form its reader prepared (the software engine's welded
  /// copy). The one held is let go.
  void replaceLowDefModel(qz::qzGeometry* model);
  /// Forgets the build: records, buffers (the video-memory count goes back
  /// to 0 with them), the low-definition model and the cut-plane lists.
  void clear();

  void updateController(qz::qzGenericRenderingContext* context) override;
  void clearController() override;

  /// Enabled only where supported; an INFO line when the flag changes.
  void setHardwareInstancingEnabled(bool enabled);
  bool isHardwareInstancingEnabled() const { return mHardwareInstancingEnabled; }
  bool isHardwareInstancingSupported() const { return mHardwareInstancingSupported; }

  void setDrawCutPlaneEdges(bool draw) { mDrawCutPlaneEdges = draw; }
  bool isDrawCutPlaneEdges() const { return mDrawCutPlaneEdges; }
  bool hasEnabledCutPlane() const { return mHasEnabledCutPlane; }
  bool hasGroupedCutPlane() const { return mHasGroupedCutPlane; }
  const std::vector<qz::qzCutPlane*>& getCutPlaneList() const { return mCutPlanes; }
  const std::vector<Wm4::Vector4<float>>& getCutPlaneEquations() const {
    return mCutPlaneEquations;
  }

  /// Ordered by record address (records are made in ascending id order).
  const std::vector<SourceModel*>& getDrawableSourceModelGeometries() const {
    return mDrawableSourceModels;
  }
  /// Newest failure first.
  const std::list<SourceModel*>& getLoadingErrorSourceModelGeometries() const {
    return mLoadingErrorSourceModels;
  }

  qz::qzGeometry* getLowDefModel() const;
  /// true: the geometry drawn with the static model; false: the others.
  qz::qzGeometry* getDynamicLowDefModel(bool first) const;

  GeometryFormat getGeometryFormat() const { return mGeometryFormat; }
  std::uint32_t getMaxInstancePerSourceModel() const { return mMaxInstancePerSourceModel; }
  /// Entries of the record table: the largest source-model build id + 1
  /// (entry 0 has no record), 0 before a build.
  std::uint32_t getSourceModelCount() const;
  /// The record of a source-model build id, null for 0 or beyond the table.
  const SourceModel* getSourceModel(std::uint32_t id) const;

  std::uint8_t getGeometryUpdateFlags() const { return mGeometryUpdateFlags; }
  void setGeometryUpdateFlagsConsumed() { mGeometryUpdateFlags = 0; }

  /// Bytes of every resident vertex and index buffer, counted incrementally.
  std::uint64_t getSourceModelMemoryConsumption() const { return mUsedVideoMemory; }
  /// Bytes of one record's buffers; 0 for an id without a record.
  std::uint64_t getSourceModelMemoryConsumption(std::uint32_t id) const;
  /// Logs a CRITICAL line when the incremental count disagrees with the
  /// buffers in use.
  ResourceStatistics getStatistics() const;
  /// For an id without a record, loaded is true and ids empty; otherwise
  /// whether a vertex buffer is resident and every instance id, ascending.
  void debugGetSourceModelInfo(std::uint32_t id, bool& loaded,
                               std::vector<std::uint32_t>& ids) const;

  /// Geometries to upload over the next frames (within the per-frame
  /// budget); a null one drops the current geometry of its kind.
  void updateDynamicLowDef(const qz::qzPointer<qz::qzGeometry>& first,
                           const qz::qzPointer<qz::qzGeometry>& others);
  void updateDynamicLowDefStats(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d);

  /// Byte count texts of the memory lines: 3 significant digits, at most 1
  /// decimal, steps of 1024 ("258k", "1023").
  static std::string FormatSize(std::uint64_t bytes);

private:
  friend class ofLoader::Request;

  void setSourceModelGeometry(std::uint32_t id, const qz::qzPointer<qz::qzVertexBuffer>& vertices,
                              const qz::qzPointer<qz::qzIndexBuffer>& indices, bool loadFailed);
  void setSourceModelGeometryInstances(std::uint32_t id, InstancesOfSourceModel& direct,
                                       InstancesOfSourceModel& mirrored);
  void onLoaderInitialized();
  void updateSourceModel(SourceModel& record);
  void setHideLowDef(SourceModel& record, bool set);
  void rescanCutPlanes(qz::qzSpatial* root);
  void classify(SourceModel& record) const;
  void probeHardwareInstancing();

  qz::qzPointer<qz::qzGeometry> mLowDefModel;
  qz::qzPointer<qz::qzGeometry> mDynamicLowDef;
  qz::qzPointer<qz::qzGeometry> mDynamicLowDefOthers;
  std::unique_ptr<qz::GeometryUploader> mDynamicLowDefUploader;
  std::unique_ptr<qz::GeometryUploader> mDynamicLowDefOthersUploader;
  std::vector<Wm4::Vector4<float>> mCutPlaneEquations;
  std::vector<Wm4::Vector4<float>> mPreviousCutPlaneEquations;
  std::vector<qz::qzCutPlane*> mCutPlanes;
  std::vector<std::unique_ptr<SourceModel>> mSourceModels;
  std::uint64_t mUsedVideoMemory = 0;
  std::vector<SourceModel*> mDrawableSourceModels;
  std::list<SourceModel*> mLoadingErrorSourceModels;
  GeometryFormat mGeometryFormat;
  ofVisualStateTable& mVisualStateTable;
  std::uint32_t mMaxInstancePerSourceModel = 0;
  bool mHasEnabledCutPlane = false;
  bool mHasGroupedCutPlane = false;
  bool mRescanCutPlanes = true;
  bool mDrawCutPlaneEdges = true;
  bool mHardwareInstancingEnabled = false;
  bool mHardwareInstancingSupported = false;
  bool mGeometryDirty = true;
  std::array<std::uint64_t, 4> mDynamicLowDefCounters{};
  std::uint8_t mGeometryUpdateFlags = 0;
};

/// One source model of the build, owned by the manager's table.
struct LIVEGENGRAPHICS_EXPORT SourceModel {
  SourceModel();
  ~SourceModel();
  SourceModel(const SourceModel&) = delete;
  SourceModel& operator=(const SourceModel&) = delete;

  /// Its buffers are the resident ones (both null while not loaded).
  qz::qzPointer<qz::qzGeometry> mGeometry;
  ofGeometryManager::InstancesOfSourceModel mInstances;
  /// Placements with a negative determinant, drawn with the opposite winding.
  ofGeometryManager::InstancesOfSourceModel mMirroredInstances;
  std::uint32_t mId = 0;
  bool mDrawable = false;
  bool mLoadingError = false;
  bool mNeedsCutPlaneClassification = false;
  bool mLoadFailed = false;
};

} // namespace of

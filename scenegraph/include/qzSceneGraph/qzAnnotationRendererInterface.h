#pragma once

#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/ColorRGB.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz {

class qzDummy;
class qzImage;
class qzNode;

/// The renderer-independent half of an annotation renderer. The application
/// places annotation views into the scene as view instances, each under an
/// id of its choosing with a placement; every annotation of a placed view
/// gets a small annotation id (an index into a flat table, so that an id
/// read back from an id buffer finds its annotation at once) and a state
/// byte; every instance keeps a bounding dummy under the root node so that
/// culling and scene bounds see the annotations. Renderers implement the
/// three protected hooks for their own drawing data.
///
/// Ids of the table are reused lowest first; the table shrinks only at its
/// end and never below kMinTableSize slots. Not a scene object, not
/// persistent, not locked: used by the thread that renders and edits the
/// scene. The interface owns its view instances.
class QZSCENEGRAPH_EXPORT qzAnnotationRendererInterface {
public:
  static constexpr std::uint8_t STATE_VISIBLE = 0x10;
  static constexpr std::size_t kMinTableSize = 20000;

  struct QZSCENEGRAPH_EXPORT AnnotationRenderSettings {
    enum { ORIENTATION_AUTOMATIC = 0, ORIENTATION_BILLBOARD = 1, ORIENTATION_LOCK = 2 };

    /// The highlight colour; with pulsing, each channel times
    /// |cos(t / 1000)| + 0.3 (red plus 0.2), clamped to [0, 1]; t in ms.
    Wm4::ColorRGB computePulsedHighlightColor(double timeMs) const;

    float mMaxOptimalReadingDistance = 1000.0f;
    float mMinAnnotationScaleFactor = 0.02f;
    float mMinTextScaleFactor = 0.4f;
    float mBackgroundAlpha = 0.9f;
    float mReservedFactor = 1.0f;
    /// No leader lines are drawn unless above 0.
    float mLeaderLineWidth = 1.0f;
    std::int32_t mOrientationPolicy = ORIENTATION_AUTOMATIC;
    Wm4::ColorRGB mHighlightColor{1.0f, 1.0f, 0.0f};
    bool mPulseHighlight = true;
  };

  struct ViewInstance;

  /// One slot of the annotation-id table; free when mIndexInView is all ones.
  struct AnnotationInstance {
    static constexpr std::uint64_t kFree = ~std::uint64_t(0);
    AnnotationInstance() = default;
    AnnotationInstance(ViewInstance* instance, std::uint64_t index) : mViewInstance(instance), mIndexInView(index) {}
    bool isNull() const { return mIndexInView == kFree; }

    ViewInstance* mViewInstance = nullptr;
    std::uint64_t mIndexInView = kFree;
    std::uint8_t mState = 0;
  };

  struct QZSCENEGRAPH_EXPORT ViewInstance {
    ViewInstance();
    /// Detaches the dummy from its node.
    ~ViewInstance();
    ViewInstance(const ViewInstance&) = delete;
    ViewInstance& operator=(const ViewInstance&) = delete;

    /// With a view holding annotations and a root: the dummy hangs under the
    /// root and its world bound is the cube around the annotations, their
    /// leaders and measure points, placed by the instance's and the view
    /// plane's transformations. Otherwise the dummy goes.
    void updateBoundingVolume(const qzPointer<qzNode>& root);
    /// Detaches the dummy from its node, keeping both.
    void clearBoundingVolume();

    qzPointer<qzAnnotationView> mView;
    std::vector<std::uint32_t> mAnnotationIds;
    qzPointer<qzDummy> mBoundingDummy;
    qzPointer<qzNode> mParentNode;
    qzGenericTransformation<float> mTransformation;
    std::uint32_t mId = 0;
    std::uint32_t mSubClassData = 0;
    /// Bit (1 << level) for every priority level among the visible states.
    std::uint8_t mCumulatedStates = 0;
    bool mStatesChanged = true;
  };

  using tViewInstances = std::map<std::uint32_t, std::unique_ptr<ViewInstance>>;
  using tAnnotationInstances = std::vector<AnnotationInstance>;
  using tIds = std::vector<std::uint32_t>;
  /// Supplies a raster image by name, or null.
  using tRasterAccessCallback = qzPointer<qzImage> (*)(const std::string& name, void* user);
  using tStateCallback = void (*)(std::uint32_t annotationId, std::uint8_t state, void* user);

  /// The root may be null (no bounding dummies are then kept).
  explicit qzAnnotationRendererInterface(const qzPointer<qzNode>& root);
  /// Destroys the view instances without releasing their renderer data.
  virtual ~qzAnnotationRendererInterface();
  qzAnnotationRendererInterface(const qzAnnotationRendererInterface&) = delete;
  qzAnnotationRendererInterface& operator=(const qzAnnotationRendererInterface&) = delete;

  /// False when the id is in use.
  bool addViewInstance(const qzPointer<qzAnnotationView>& view, const qzGenericTransformation<float>& placement,
                       std::uint32_t id, std::uint8_t initialState);
  /// The removals append the freed annotation ids to `freed` when given.
  bool removeViewInstance(std::uint32_t id, tIds* freed);
  bool removeViewInstances(const tIds& ids, tIds* freed);
  bool removeAllInstanceOfView(const qzPointer<qzAnnotationView>& view, tIds* freed);
  bool removeAllInstanceOfAllViews(tIds* freed);
  bool updateViewInstanceXForm(std::uint32_t id, const qzGenericTransformation<float>& placement);
  /// Refreshes every instance of the view after the view changed.
  bool recomputeViewPosition(const qzPointer<qzAnnotationView>& view);
  /// new = (mask & value) | (~mask & old) for each annotation of the instance.
  void setViewInstanceState(std::uint32_t id, std::uint8_t mask, std::uint8_t value);
  /// The same per annotation id; free slots and ids past the table are
  /// skipped.
  void setAnnotationInstanceState(const tIds& ids, std::uint8_t mask, std::uint8_t value);
  const tIds* getAnnotationIdsOfView(std::uint32_t id) const;
  bool getViewInstanceFromAnnotationId(std::uint32_t annotationId, qzPointer<qzAnnotationView>& view,
                                       std::uint32_t& instanceId, std::uint64_t& indexInView,
                                       qzGenericTransformation<float>& placement) const;
  void setRasterAccessCallback(tRasterAccessCallback callback, void* user);
  AnnotationRenderSettings& editRendererSettings() { return mSettings; }
  static std::uint8_t ComputePriorityLevelBitPos(unsigned level) { return std::uint8_t(1u << (level & 3u)); }

protected:
  virtual std::uint32_t createSubClassData(const ViewInstance& instance) = 0;
  virtual bool updateSubClassDataPositions(std::uint32_t data, const ViewInstance& instance) = 0;
  virtual void releaseSubClassData(std::uint32_t data) = 0;

  /// The callback's image, or the red 32 x 32 "DefaultRaster".
  qzPointer<qzImage> getRasterData(const std::string& name) const;
  const tAnnotationInstances& getAnnotationInstanceVector() const { return mAnnotationInstances; }
  const tViewInstances& getViewInstanceMap() const { return mViewInstances; }
  /// When a state of the instance changed since the last call: recomputes
  /// its cumulated states, calling back with every annotation id and state.
  void updateCumulatedStates(tViewInstances::iterator position, bool& changed, tStateCallback callback, void* user);
  bool removeViewInstances(const std::vector<tViewInstances::iterator>& positions, tIds* freed);
  tViewInstances::iterator findViewInstance(std::uint32_t id) { return mViewInstances.find(id); }

private:
  void markRootDirty();

  AnnotationRenderSettings mSettings;
  tViewInstances mViewInstances;
  tAnnotationInstances mAnnotationInstances;
  qzPointer<qzNode> mRootNode;
  qzPointer<qzImage> mDefaultRaster;
  tRasterAccessCallback mRasterAccessCallback = nullptr;
  void* mRasterAccessUserData = nullptr;
};

} // namespace qz

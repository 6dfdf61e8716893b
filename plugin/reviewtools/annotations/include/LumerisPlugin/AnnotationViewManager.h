#pragma once

#include <LumerisPlugin/AnnotationCache.h>
#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/ViewInstanceIdAllocator.h>

#include <TaskCore/AnnotationViewInfo.h>
#include <TaskCore/TypedId.h>

#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Vector3.h>

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qz {
class qzImage;
}

namespace kv {
class KevranePlugin;
}

namespace kv::client {

class OverlayWidget;
class Session;
class UseCaseSolver;

/// The plug-in's one annotation view manager: decides which annotation
/// views of the build are placed in the 3D view, fetches them with the
/// placements of their part instances and the pictures of their raster
/// annotations (one request in flight at a time), keeps them in three
/// bounded caches and shows each view once per part instance; keeps the
/// selected and hidden annotations, hosts the application's own views and
/// lets the user drag them.
///
/// Owned by the plug-in; the plug-in, the renderer and the overlay are not
/// owned, the solver and the caches are. GUI thread only: every operation,
/// slot and callback runs there, and no lock is taken.
class LUMERISPLUGIN_EXPORT AnnotationViewManager : public QObject {
  Q_OBJECT

public:
  /// The low 30 bits of an annotation's geometry id.
  using tAnnotationId = std::uint32_t;
  using tIds = std::vector<std::uint32_t>;
  /// Seconds since the epoch.
  using tClock = std::function<std::int64_t()>;
  using tSolverFactory = std::function<std::unique_ptr<UseCaseSolver>()>;
  /// Told the start and the new anchor of a dragged application view, its
  /// view instance id, 0, and the context given with the view.
  using tMoveCallback = void (*)(const float start[3], const float anchor[3], std::uint32_t viewInstanceId, int,
                                 void* context);

  /// Annotation instance states, always written with mask 255.
  enum : std::uint8_t {
    StateHidden = 0,
    StateShown = 17,
    StateAdded = 18,
    StateApplicationShown = 58,
    StateSelected = 123,
  };

  /// The plug-in is not owned and may be null (nothing is then reached
  /// through it). Listens to the plug-in session's loading.
  explicit AnnotationViewManager(KevranePlugin* plugin);
  ~AnnotationViewManager() override;

  KevranePlugin* getPlugin() const { return mPlugin; }

  /// Test seams: where the release times come from (the system clock by
  /// default) and how `initialize` makes its solver (the database
  /// adapter's by default). Set before `initialize`.
  void setClock(tClock clock);
  void setSolverFactory(tSolverFactory factory);
  /// Where the manager finds the session (whose loading it follows), the
  /// active task and the build's annotation types (type name to id); the
  /// plug-in's by default. A test host gives its own plug-in objects.
  struct Neighbours {
    std::function<Session*()> session;
    std::function<QByteArray()> activeTaskId;
    std::function<QMap<QString, std::uint32_t>()> annotationTypes;
  };
  void setNeighbours(Neighbours neighbours);

  /// At each build opening: `reset`, then binds the renderer and the
  /// overlay (both may be null, neither owned) and makes the solver.
  void initialize(qz::qzAnnotationRendererInterface* renderer, OverlayWidget* overlay);
  /// At each build closing: every view withdrawn, the request cancelled,
  /// the application views removed, renderer, overlay and solver let go.
  void reset();
  OverlayWidget* getOverlay() const;
  /// For checks: the caches, the next view instance id, the hidden types.
  const AnnotationCache& getCache() const { return *mCache; }
  const ViewInstanceIdAllocator& getViewInstanceIds() const { return mViewInstanceIds; }
  const std::vector<std::uint8_t>& getHiddenTypes() const { return mHiddenTypes; }
  qz::qzAnnotationRendererInterface* getRenderer() const { return mRenderer; }

  // For the identity card, per part instance.
  /// Records the views of a part instance and queues an update.
  void addInstanceViews(tPartInstanceId instance, const std::vector<tAnnotationViewInfo>& infos);
  /// True when the part instance holds one of the views.
  bool hasAnnotationsOnInstances(tPartInstanceId instance, const std::vector<std::uint32_t>& viewIds) const;
  /// Marks the held views among `viewIds` for detach-all; queues nothing.
  void setViewsLocked(tPartInstanceId instance, const std::vector<std::uint32_t>& viewIds, bool locked);
  /// Shows or hides the placed views among `viewIds` of the part instance
  /// (state 17 or 0); views not placed yet, and a missing renderer, are
  /// left alone.
  void setViewsVisible(tPartInstanceId instance, const std::vector<std::uint32_t>& viewIds, bool visible);
  /// Withdraws those views of the part instance; nothing for an empty list.
  void releaseInstances(tPartInstanceId instance, const std::vector<std::uint32_t>& viewIds);

  /// No fetch in flight.
  bool isUpToDate() const { return !mRequestInFlight; }
  /// The picture named `name`: a raster id of the cache, else a resource of
  /// the active task that has a file extension, else the missing-raster
  /// picture with a WARNING.
  void getRasterBytes(const std::string& name, QByteArray& bytes, std::string& format) const;
  /// `bytes` decoded as `format`, or a null image when they do not decode or
  /// the picture is larger than 16384 pixels a side or 64 Mpixel (checked
  /// from the header before decoding, with a WARNING). Also used by the
  /// clipboard copy of annotations.
  static QImage DecodeRaster(const QByteArray& bytes, const std::string& format);
  /// Reads `name` as a raster id: the whole text as a C integer (base 0, C
  /// locale), fitting 32 unsigned bits, not 0; else 0.
  static std::uint32_t ParseRasterId(const std::string& name);

  // Selection and hiding (database and application annotations).
  void toggleSelection(tAnnotationId id);
  void clearSelection(bool alsoApplication);
  bool isSelected(tAnnotationId id) const;
  bool hasSelection() const;
  /// The selected ids, then the selected application ids.
  void getSelectedAnnotations(tIds& ids) const;
  std::size_t getSelectedAnnotationCount() const;
  void hideSelectedAnnotations();
  void clearHiddenAnnotations();
  bool hasHiddenAnnotations() const { return !mHidden.empty(); }
  const tIds& getHiddenAnnotations() const { return mHidden; }

  // Application views.
  std::uint32_t addApplicationView(qz::qzPointer<qz::qzAnnotationView> view, tMoveCallback callback, void* context,
                                   bool notDraggable);
  void removeApplicationView(std::uint32_t viewInstanceId);
  void setApplicationViewsSelected(const tIds& viewInstanceIds, bool select);
  bool isApplicationViewSelected(std::uint32_t viewInstanceId) const;
  /// The annotation ids of an application view, in increasing order; empty
  /// for an id that is no application view.
  tIds getApplicationViewAnnotationIds(std::uint32_t viewInstanceId) const;
  /// Forgets the move callbacks given with `context`, whose owner goes away:
  /// the views stay, and their drags are reported to nobody.
  void dropMoveCallbacks(const void* context);
  void recomputeAnnotationViewPosition(const qz::qzPointer<qz::qzAnnotationView>& view);

  // Camera.
  bool getAnnotationPosition(tAnnotationId id, bool useLeader, Wm4::Vector3<float>& position,
                             qz::qzGenericTransformation<float>& placement, bool& frameLocked) const;
  void focusAnnotation(tAnnotationId id, int duration, bool useLeader);
  void focusView(std::uint32_t viewInstanceId, int duration, bool useLeader);

  // Dragging application views. While a drag runs, the camera navigation
  // and the picking behaviour's selection rectangle are held off; disabling
  // editing ends the drag and gives both back.
  void setAnnotationEditingEnabled(bool enabled);
  bool isAnnotationEditingEnabled() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
  void updateData();
  void onSolverReady();
  void onLoadingComplete();
  void onAnnotationTypeBlackListChanged();
  /// Detach all: withdraws every locked view.
  void onOverlayWidgetClicked();

signals:
  void annotationViewsCleared();
  void selectedAnnotationChanged();
  void hiddenAnnotationChanged();
  void selectedApplicationAnnotationChanged();

private:
  struct ApplicationView {
    qz::qzPointer<qz::qzAnnotationView> view;
    tMoveCallback callback = nullptr;
    void* context = nullptr;
    bool notDraggable = false;
  };

  std::int64_t now() const;
  void queueUpdate();
  /// Withdraws the node's view instance, appending the freed annotation ids.
  void releaseNode(ViewNode& node, tIds& removed);
  /// Withdraws those views of the instance, appending the freed annotation
  /// ids (for one removal from the id sets once every instance is done);
  /// true when one was held.
  bool releaseViews(tPartInstanceId instance, const std::vector<std::uint32_t>& viewIds, tIds& removed);
  bool isTypeHidden(std::uint32_t type) const;
  /// Takes the sorted ids out of the selected, hidden, selected application
  /// and application sets, with the signals of the sets that lost one.
  void removeAnnotationIds(tIds removed);
  void removeAllApplicationViews();
  void sendRequest();
  static qz::qzPointer<qz::qzImage> RasterAccess(const std::string& name, void* context);

  // The selection and dragging side keeps its own state and helpers.
  struct DragState;
  struct DragStateDeleter {
    void operator()(DragState* state) const;
  };
  /// Made by the constructor: the cursor item over the 3D view and the
  /// drag's state.
  void createDragState();

  KevranePlugin* mPlugin;
  QPointer<OverlayWidget> mOverlay;
  qz::qzAnnotationRendererInterface* mRenderer = nullptr;
  std::unique_ptr<UseCaseSolver> mSolver;
  std::unique_ptr<AnnotationCache> mCache;
  tClock mClock;
  tSolverFactory mSolverFactory;
  Neighbours mNeighbours;
  QMetaObject::Connection mLoadingConnection;

  std::vector<std::uint8_t> mHiddenTypes;
  ViewInstanceIdAllocator mViewInstanceIds;
  bool mUpdateQueued = false;
  bool mRequestInFlight = false;

  tIds mSelected;
  tIds mHidden;
  tIds mSelectedApplication;
  tIds mApplication;
  std::map<std::uint32_t, ApplicationView> mApplicationViews;

  std::unique_ptr<DragState, DragStateDeleter> mDrag;
};

} // namespace kv::client

#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QDoubleSpinBox;
class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kv::asset {
class Container;
class Session;
} // namespace kv::asset

namespace kv::client {

class ContentContainerInterface;
class GenericMoveEmitter;
class ObjectGroupModel;
struct ServicesInterface;

/// The row of one object group (a layer, an export bucket or a colour
/// bucket) of a task container in a tool panel: the name, edited in place,
/// a wait indicator while the group's solver runs, the compact count of
/// the part instances found, an error marker, for export buckets the
/// triangle count and simplification target, for layers a marker when the
/// group ignores the cut plane. Clicks, double clicks and context menus go
/// to the listing tool's content container; the row can be dragged to
/// reorder the list ("application/x-com.3davavi:objectGroup", one id) and
/// takes filter drops (a filter id then its group's id, under either
/// filter type). Every document change goes through the action manager's
/// undoable actions.
///
/// The row looks its group up at each use and never keeps it; a group not
/// found makes every handler a no-op, except that editing controls still
/// close. Subclasses supply the action and remove buttons and their part of
/// the refresh. Services, session and content container are not owned.
/// GUI thread only.
class LUMERISWIDGETS_EXPORT ObjectGroupWidget : public QWidget {
  Q_OBJECT
public:
  enum OBJECT_GROUP_TYPE { LAYER = 0, EXPORT_BUCKET = 1, COLOR_BUCKET = 2 };

  static const QString sObjectGroupMimeType;
  /// The type the filter strip drags filters as.
  static const QString sFilterMimeType;
  /// An older filter type, still accepted.
  static const QString sLegacyFilterMimeType;

  ObjectGroupWidget(ServicesInterface* services, OBJECT_GROUP_TYPE type, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());
  ~ObjectGroupWidget() override;

  /// Binds the row; the same binding again changes nothing. A null session
  /// and empty ids unbind it.
  virtual void setObjectGroupId(kv::asset::Session* session, const QByteArray& taskContainerId,
                                const QByteArray& objectGroupId);
  void setContentContainerInterface(ContentContainerInterface* container) {
    mContentContainer = container;
  }
  const QByteArray& getObjectGroupId() const { return mObjectGroupId; }

signals:
  void showDropFrame(int position);
  /// A request to move the group from one list position to another.
  void move(int pOrigin, int pDestination);

protected:
  virtual void updateWidgetUi() = 0;
  virtual void onActionButtonClicked() = 0;
  virtual void onRemoveButtonClicked() = 0;

  kv::asset::Container* getTaskContainer() const;
  ObjectGroupModel* getObjectGroupModel() const;
  ServicesInterface* services() const { return mServices; }
  ContentContainerInterface* contentContainer() const { return mContentContainer; }
  QWidget* actionButtonFrame() const { return mActionButtonFrame; }
  QPushButton* actionButton() const { return mActionButton; }
  QVBoxLayout* editFrameLayout() const;
  /// Triggers the action manager's "UpdateAction" on this group; false
  /// when there is no group or action.
  bool updateGroupProperty(const char* property, const QVariant& value);
  void requestUpdateDisplay();

  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

protected slots:
  void startUpdateFilterSolver();
  void onFilterSolverStartUpdate();
  void onFilterSolverFinished();
  void onObjectGroupSelectedChanged();
  void onIgnoreCutplaneChanged();
  void on_removeButton_clicked();
  void on_actionButton_clicked();
  void on_nameEdit_editingFinished();
  void on_closeEditionButton_clicked();
  void on_trianglesButton_clicked();
  void on_restoreSimplifButton_clicked();
  void on_triangleSimplifDoubleSpinBox_editingFinished();
  void onSimplificationChanged();
  void updateObjectGroupUi();
  void fillUi();
  void editName();
  void onDrop(QDropEvent* event, int pCorrection);

private:
  void buildForm();
  void connectGroup(ObjectGroupModel* group, bool connect);
  void updateErrorIcon();
  bool isActiveGroup() const;
  bool headerEvent(QEvent* event);
  void mainFrameEvent(QEvent* event);
  void closeSimplificationEditing();
  qint64 simplificationTarget() const;

  ServicesInterface* mServices;
  OBJECT_GROUP_TYPE mObjectGroupType;
  QPointer<kv::asset::Session> mSession;
  QByteArray mObjectGroupId;
  QByteArray mTaskContainerId;
  ContentContainerInterface* mContentContainer = nullptr;
  GenericMoveEmitter* mMoveEmitter = nullptr;
  QPoint mPressPosition;
  QElapsedTimer mPressTime;
  bool mIgnoreNextRelease = false;

  QFrame* mMainFrame = nullptr;
  QFrame* mHeaderFrame = nullptr;
  QWidget* mActionButtonFrame = nullptr;
  QPushButton* mActionButton = nullptr;
  QLineEdit* mNameEdit = nullptr;
  QWidget* mWaitWidget = nullptr;
  QWidget* mStatsFrame = nullptr;
  QLabel* mCounterLabel = nullptr;
  QWidget* mTriangleStatsFrame = nullptr;
  QPushButton* mTrianglesButton = nullptr;
  QLabel* mTrianglesCount = nullptr;
  QWidget* mTrianglesEdition = nullptr;
  QDoubleSpinBox* mSimplificationSpinBox = nullptr;
  QLabel* mIgnoreCutplaneLabel = nullptr;
  QLabel* mErrorIndicatorLabel = nullptr;
  QWidget* mEditFrame = nullptr;
};

} // namespace kv::client

#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <TaskCore/AssetIds.h>
#include <TaskCore/Filter.h>

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace kv::asset {
class Container;
class Session;
} // namespace kv::asset

namespace kv::client {

class FilterItem;
class FilterSet;
class FilterSolver;
class GenericMoveReceiver;
class ObjectGroupModel;
class VisibilityModel;
struct ServicesInterface;

/// The filter strip of the review window: the filters of the context's
/// active object group as a row of chips, then the create button, with
/// scroll buttons at both ends, the number of part instances the group's
/// solver found (a loader while it runs) and, for annotation tasks and the
/// consultation session, the switch between hiding and ghosting what the
/// filters leave out. It follows the context's active object group and the
/// signals of that group's root filter set; its context menu removes a
/// filter, resets the group in one undo step, copies the group and pastes
/// into it. Every change goes through the action manager's actions.
///
/// The strip looks the task container, the group and the visibility up at
/// each use and never keeps them. Services and session are not owned; the
/// chips and the drop frame are. GUI thread only.
class LUMERISWIDGETS_EXPORT FilterContainer : public QWidget {
  Q_OBJECT
public:
  FilterContainer(ServicesInterface* services, QWidget* parent = nullptr,
                  Qt::WindowFlags flags = Qt::WindowFlags());
  ~FilterContainer() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

protected slots:
  void startUpdateFilterSolver();
  void onResetAction();
  void onActiveObjectGroupChanged(const kv::asset::tContentId& pObjectGroupId);
  void onActiveVisibilityChanged(const kv::asset::tContentId& pVisibilityContentId);
  void onFilterAdded(Filter::FilterId id, int position, bool editing, Filter::FilterId parentId);
  void onFilterRemoved(Filter::FilterId id);
  void onFiltersChanged();
  void onFilterMoved(Filter::FilterId id, int position);
  void on_createFilterButton_clicked();
  void updateSessionContainer();
  void onFilterSolverFinished();
  void onFilterSolverStartUpdate();
  void on_defaultBackgroundButtton_clicked();
  void updateDefaultBackgroundButtton();
  void onScrollBarChanged(int pValue);
  void on_previousScrollButton_clicked();
  void on_nextScrollButton_clicked();

protected:
  /// Lets every chip go; a chip may be the one whose handler runs, so it
  /// is detached at once and deleted later.
  void clearItems();
  void computeScrollArea();
  void updateFirstItem();
  FilterSet* getCurrentFilterSet() const;
  FilterSolver* getCurrentFilterSolver() const;
  ObjectGroupModel* getObjectGroupModel() const;
  kv::asset::Container* getTaskContainer() const;
  VisibilityModel* getVisibilityModel() const;
  const QList<FilterItem*>& items() const { return mItems; }
  /// Makes the chip of a newly shown filter, a child of this strip, which
  /// owns it and binds it; a subclass may make a chip of its own kind.
  virtual FilterItem* createItem();

private:
  void buildForm();
  void connectGroup(bool connect);
  /// The chip of a filter added to the root set at `position`; nothing for
  /// a filter of a nested set.
  void addItem(const Filter::FilterId& id, int position, bool editing, const Filter::FilterId& parentId);
  void releaseItem(FilterItem* item);

  ServicesInterface* mServices;
  GenericMoveReceiver* mMoveReceiver = nullptr;
  QList<FilterItem*> mItems;
  QPointer<kv::asset::Session> mSession;
  QByteArray mTaskContainerId;
  QByteArray mObjectGroupId;
  QByteArray mVisibilityId;
  bool mBaseVisualStateEnabled = false;
  bool mConsultationMode = false;
  bool mEditNextAddedFilter = false;
  bool mResetting = false;

  QHBoxLayout* mContainerLayout = nullptr;
  QPushButton* mPreviousButton = nullptr;
  QScrollArea* mScrollArea = nullptr;
  QWidget* mItemContainer = nullptr;
  QHBoxLayout* mItemLayout = nullptr;
  QWidget* mCreateFrame = nullptr;
  QPushButton* mCreateButton = nullptr;
  QWidget* mEmptyFrame = nullptr;
  QPushButton* mNextButton = nullptr;
  QWidget* mActionFrame = nullptr;
  QWidget* mBackgroundFrame = nullptr;
  QPushButton* mBackgroundButton = nullptr;
  QLabel* mObjectCount = nullptr;
  QWidget* mLoader = nullptr;
};

} // namespace kv::client

#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <TaskCore/Filter.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QDrag;
class QLabel;
class QMouseEvent;
class QPushButton;
class QScrollArea;

namespace kv::asset {
class Container;
class Session;
} // namespace kv::asset

namespace kv::client {

class GenericMoveEmitter;
class ObjectGroupModel;
struct ServicesInterface;

/// The chip of one filter of an object group: the operator that joins it
/// to the filters before it, the negation button, the filter's name over a
/// detail line, an error marker and a delete button shown under the
/// pointer. A click opens the filter's editor (a boolean filter toggles in
/// place); the chip drags its filter ("application/x-com.3davavi:filter":
/// the filter id, then the group's id) and takes such drops to copy or
/// move a filter before or after itself. Every change goes through the
/// action manager's undoable actions; the chip only displays.
///
/// The chip looks its group and filter up at each use and never keeps
/// them; one not found makes a handler a no-op. Services and session are
/// not owned. GUI thread only.
class LUMERISWIDGETS_EXPORT FilterItem : public QWidget {
  Q_OBJECT
public:
  FilterItem(ServicesInterface* services, QWidget* parent = nullptr,
             Qt::WindowFlags flags = Qt::WindowFlags());
  ~FilterItem() override;

  /// Binds the chip to the filter `filterId` of the set `parentFilterId`
  /// in the group `objectGroupId` of the task container.
  void setFilterId(kv::asset::Session* session, const QByteArray& taskContainerId,
                   const QByteArray& objectGroupId, const Filter::FilterId& filterId,
                   const Filter::FilterId& parentFilterId);
  const Filter::FilterId& getFilterId() const { return mFilterId; }
  /// Makes the filter the group's active one and opens its editor (true),
  /// or clears the active filter.
  void setEditing(bool editing);
  /// The first chip of a strip shows no operator.
  void setIsFirstItem(bool first);
  /// The list that scrolls while a drag nears its ends; not owned.
  void setMoveEmitterScrollArea(QScrollArea* scrollArea);
  Filter* getCurrentFilter() const;

public slots:
  void showEditor();

signals:
  /// The filter started a new evaluation: the group's solver must follow.
  void editingFilterFinished();
  void showDropFrame(int position);

protected:
  ObjectGroupModel* getCurrentObjectGroupModel() const;
  kv::asset::Container* getCurrentTaskContainer() const;
  /// The filter sits inside a compound set, whose display of the
  /// negation is the opposite of the flag.
  bool isCompoundParentFilter() const;
  void recomputeSize();
  /// The drag's modal step: runs `drag` (owned by this chip) and returns
  /// the action the drop took. A subclass may run the drag its own way.
  /// Whatever the drop did, this chip may have been released by its strip
  /// when the step returns; the caller checks before touching it.
  virtual Qt::DropAction execDrag(QDrag& drag);

  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

protected slots:
  void updateFilterName();
  void updateFilterOperator();
  void updateFilterInvert();
  void updateErrorIcon();
  void on_button_clicked();
  void onEditorFinished();
  void on_deleteButton_clicked();
  void on_visibilityButton_clicked();
  void on_operatorButton_clicked();

private:
  void buildForm();
  void connectFilter(Filter* filter, bool connect);
  bool isRootChild(const ObjectGroupModel& group) const;
  void triggerUpdate(const Filter::FilterDescriptor& descriptor);
  /// Starts the drag when the press has turned into one; true when a drag
  /// ran, after which this chip may be gone.
  bool dragFrom(QMouseEvent* event);
  QString detailOf(const Filter& filter) const;

  ServicesInterface* mServices;
  GenericMoveEmitter* mMoveEmitter = nullptr;
  QPointer<kv::asset::Session> mSession;
  QByteArray mObjectGroupId;
  QByteArray mTaskContainerId;
  Filter::FilterId mFilterId;
  Filter::FilterId mParentFilterId;
  QPoint mPressPosition;
  QElapsedTimer mPressTime;

  QWidget* mOperatorFrame = nullptr;
  QPushButton* mOperatorButton = nullptr;
  QPushButton* mButton = nullptr;
  QWidget* mInternalWidget = nullptr;
  QPushButton* mVisibilityButton = nullptr;
  QLabel* mFilterLabel = nullptr;
  QLabel* mSubText = nullptr;
  QWidget* mWidget2 = nullptr;
  QLabel* mErrorIndicatorLabel = nullptr;
  QPushButton* mDeleteButton = nullptr;
};

} // namespace kv::client

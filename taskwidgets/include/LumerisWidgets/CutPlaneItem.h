#pragma once

#include <LumerisWidgets/ContentContainerUserInterface.h>
#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <TaskCore/AssetIds.h>

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace kv::asset {
class Container;
}

namespace kv::client {

class CutPlaneModel;
struct ServicesInterface;

/// The row of one cut plane of the cut-plane tool: the cutting toggle, the
/// plane's name (edited in place after "Rename" in the context menu) and
/// the remove button. A double click puts the plane into editing or takes
/// it out (the context keeps the one editing plane); the editing row is
/// highlighted and named "activeCutPlaneWidget". Changes go through the
/// action manager's "UpdateAction" and "RemoveCutPlaneModelAction" on the
/// context's active task.
///
/// Rows come from the widget builder's factory registry (WidgetFactory);
/// the row never keeps its plane. Services and content container are not
/// owned. GUI thread only.
class LUMERISWIDGETS_EXPORT CutPlaneItem : public QWidget, public ContentContainerUserInterface {
  Q_OBJECT
public:
  CutPlaneItem(ServicesInterface* services, QWidget* parent = nullptr,
               Qt::WindowFlags flags = Qt::WindowFlags());
  ~CutPlaneItem() override;

  /// A new row without parent; the user data is not used.
  static QWidget* WidgetFactory(ServicesInterface* services, void* userData);

  /// Binds the row to a cut plane of the context's active task; an empty
  /// id unbinds.
  void setCutPlaneData(const QByteArray& id);
  const QByteArray& getCutplaneId() const { return mCutPlaneId; }
  bool isSelected() const { return mSelected; }
  void setSelected(bool selected);
  void setContentContainerInterface(ContentContainerInterface* container) override;
  /// Back to neutral before the row waits in the builder's pool.
  virtual void onWidgetReturnedToBuilder();

protected:
  kv::asset::Container* getContainer() const;
  CutPlaneModel* getCutPlaneModel() const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

protected slots:
  void on_removeButton_clicked();
  void on_cuttingButton_clicked();
  void onEditingCutPlaneIdChanged(const kv::asset::tContentId& pEditing);
  void onIsCuttingChanged(bool pIsCutting);
  void onNameChanged(const QString& pName);
  void on_cutPlaneName_editingFinished();

private:
  void buildForm();
  /// Triggers "UpdateAction" on the plane; false when the task, the plane
  /// id or the action is missing.
  bool updateProperty(const char* property, const QVariant& value);

  ContentContainerInterface* mContentContainer = nullptr;
  ServicesInterface* mServices;
  QPoint mPressPosition;
  QElapsedTimer mPressTime;
  QByteArray mCutPlaneId;
  /// The plane whose changes the row follows; null when unbound or gone.
  QPointer<CutPlaneModel> mCutPlane;
  bool mSelected = false;

  QWidget* mMainFrame = nullptr;
  QPushButton* mCuttingButton = nullptr;
  QLineEdit* mCutPlaneName = nullptr;
};

} // namespace kv::client

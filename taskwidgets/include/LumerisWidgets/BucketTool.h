#pragma once

#include <LumerisWidgets/GenericContentContainer.h>
#include <LumerisWidgets/GenericTools.h>
#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <TaskCore/AssetIds.h>
#include <TaskCore/ExportBucketModel.h>

#include <list>

class QDropEvent;
class QVBoxLayout;

namespace kv::asset {
class Session;
}

namespace kv::client {

class ExportBucketWidget;
class ExportsModel;
class GenericMoveReceiver;
class WidgetBuilder;

/// The "Export" panel of a task: one row per export bucket of the task
/// container's first exports list, in list order (rows borrowed from the
/// widget builder), the creation of buckets (the new one selected alone and
/// made the active object group), their reordering by drag and drop, and
/// the export of the selected buckets and the one asked for through the
/// export services. Every change goes through the action manager's undoable
/// actions ("CreateExportBucketModelAction", "MoveExportBucketModelAction",
/// "RemoveExportBucketModelAction"); a missing one leaves its gesture
/// without effect.
///
/// The builder, services and session are not owned; the form and the move
/// receiver are. GUI thread only.
class LUMERISWIDGETS_EXPORT BucketTool : public GenericTools,
                                         public GenericContentContainer<ExportBucketModel> {
  Q_OBJECT
public:
  BucketTool(WidgetBuilder* builder, ServicesInterface* services, const QString& internalName,
             const QString& name, QWidget* parent = nullptr,
             Qt::WindowFlags flags = Qt::WindowFlags());
  ~BucketTool() override;

  /// Binds the tool to the first exports list of the task container; the
  /// same binding again changes nothing, a null session unbinds.
  void setExportsModelId(kv::asset::Session* session, const QByteArray& taskContainerId);
  QByteArray getExportsModelId() const { return getOrderedListModelId(); }

  QWidget* getHeader() override;
  QWidget* getContent() override;
  void activeContent(const QByteArray& id) override;

protected:
  void clearObjectGroupWidgets();
  void unregisterExportBucketWidget(ExportBucketWidget* widget);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

protected slots:
  void updateBucketToolWidget();
  void onObjectGroupModelAdded(kv::asset::tContentId id);
  void onObjectGroupModelRemoved(kv::asset::tContentId id);
  void onObjectGroupModelMoved(kv::asset::tContentId id);
  void on_createExportBucketButton_clicked();
  void onMove(int pOrigin, int pDestination);
  void onDrop(QDropEvent* pDropEvent);
  void onExport(kv::asset::tContentId id);
  void onActivationChanged();

private:
  void buildForm();
  ExportsModel* getExportModel() const;

  WidgetBuilder* mWidgetBuilder;
  GenericMoveReceiver* mMoveReceiver = nullptr;
  std::list<ExportBucketWidget*> mBucketWidgets;

  QWidget* mToolsFrame = nullptr;
  QWidget* mContent = nullptr;
  QWidget* mEmptyStateFrame = nullptr;
  QWidget* mMainObjectGroupFrame = nullptr;
  QVBoxLayout* mRowsLayout = nullptr;
};

} // namespace kv::client

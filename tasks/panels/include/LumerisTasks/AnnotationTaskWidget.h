#pragma once

#include <LumerisTasks/LumerisTasksExport.h>
#include <LumerisTasks/MetaAnnotationModel.h>

#include <LumerisWidgets/GenericContentContainer.h>

#include <Wm4/Vector3.h>

#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <vector>

class QMenu;
class QPoint;

namespace Ui {
class AnnotationTaskWidget;
}

namespace kv::asset {
class Session;
}

namespace kv::client {

class AnnotationTask;
class MetaAnnotationCustomizer;
class MetaAnnotationFormWidget;
class MetaAnnotationList;
class MetaAnnotationWidget;
class WidgetBuilder;

/// The side panel of an active annotation task: one card per meta
/// annotation of the task's list, in list order, narrowed by annotation type
/// and search text; creation from a right-click on a part, editing through
/// the meta annotation form, moving attachment points, the authorized
/// configurations and the export. Document changes go through the named
/// actions and the models' setters; the panel keeps no document data.
///
/// Owns its form window and menus; the customizer, the widget builder (which
/// lends the cards), the session and the task are not owned. GUI thread only.
class LUMERISTASKS_EXPORT AnnotationTaskWidget
    : public QWidget,
      public GenericContentContainer<MetaAnnotationModel> {
  Q_OBJECT

public:
  AnnotationTaskWidget(ServicesInterface* services, MetaAnnotationCustomizer* customizer,
                       WidgetBuilder* widgetBuilder, QWidget* parent = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
  ~AnnotationTaskWidget() override;

  /// Adds "Add annotation" and "Move attachment point" when the point under
  /// pos is a part.
  void addContextMenuActions(QMenu* menu, const QPoint& pos);
  /// Points the panel at a list (null session and empty ids: none).
  void setMetaAnnotationListId(kv::asset::Session* session, const QByteArray& containerId,
                               const QByteArray& listId);
  void setAnnotationTask(AnnotationTask* task) { mAnnotationTask = task; }
  AnnotationTask* getAnnotationTask() const { return mAnnotationTask; }
  /// Opens the form on the model; null does nothing.
  void editMetaAnnotation(MetaAnnotationModel* model);

  /// The cards lent to the panel, in the order they were added.
  const std::vector<MetaAnnotationWidget*>& getCards() const { return mCards; }
  MetaAnnotationFormWidget* getFormWidget() const { return mFormWidget; }
  QMenu* getAddAnnotationMenu() const { return mAddAnnotationMenu; }

public slots:
  void initializeAnnotationTaskWidget();
  void onCreateMetaAnnotationActionTriggered(bool checked);
  void onCreateMetaAnnotationAccepted();
  void onEditMetaAnnotationAccepted();
  void formRejected();
  void on_exportButton_clicked();
  void on_confButton_clicked();
  void on_filterTypeButton_clicked();
  void on_searchButton_clicked();
  void updateConfButton();
  void updateItemVisibility();
  void onExportFinished();
  void onMoveAttachmentPoint();
  void onMetaAnnotationAdded(const kv::asset::tContentId& id);
  void onMetaAnnotationRemoved(const kv::asset::tContentId& id);

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void activeContent(const QByteArray& id) override;

private:
  MetaAnnotationList* getMetaAnnotationList() const;
  void returnCardToBuilder(MetaAnnotationWidget* card);
  void clearCards();
  void updateEmptyState();
  void addFilterTypeAction(const QString& type);
  /// Leaves creating or editing: form disconnected, "editing" false.
  void disconnectForm();
  /// The list of the task container, after a check.
  ServicesInterface* services() const { return getServices(); }

  std::unique_ptr<Ui::AnnotationTaskWidget> mUi;
  WidgetBuilder* mWidgetBuilder;
  MetaAnnotationCustomizer* mCustomizer;
  std::vector<MetaAnnotationWidget*> mCards;
  MetaAnnotationFormWidget* mFormWidget = nullptr;
  QMenu* mAddAnnotationMenu = nullptr;
  Wm4::Vector3<float> mPickedPosition;
  QString mCurrentType;
  QMap<QString, QVariant> mJsonContent;
  QMap<QString, QVariant> mAnnotation3DJsonContent;
  MetaAnnotationModel* mEditedModel = nullptr;
  AnnotationTask* mAnnotationTask = nullptr;
  /// Settings of the form when the services have none.
  std::unique_ptr<QSettings> mOwnSettings;
};

} // namespace kv::client

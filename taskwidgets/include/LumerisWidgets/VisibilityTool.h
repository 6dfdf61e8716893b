#pragma once

#include <LumerisWidgets/GenericContentContainer.h>
#include <LumerisWidgets/GenericTools.h>
#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <TaskCore/LayerModel.h>

#include <QPointer>

#include <list>
#include <vector>

class QDropEvent;
class QLabel;
class QPushButton;

namespace kv::asset {
class Session;
}

namespace kv::client {

class GenericMoveReceiver;
class LayerWidget;
class VisibilityModel;
class VisualStateMenu;
class WidgetBuilder;

/// The "Filtering" panel of a task: one layer row per layer of the active
/// visibility, in layer order (rows borrowed from the widget builder), the
/// visibility's base colour and base state, the creation of layers, empty
/// or split by an attribute that the customisation script offers, and the
/// reordering of layers by drag and drop. Every change goes through the
/// action manager's undoable actions ("CreateLayerModelAction",
/// "MoveLayerModelAction", "UpdateAction",
/// "CreateAttributeValuesFilterAction"); a missing one leaves its gesture
/// without effect. The split buttons are rebuilt at each binding, so that
/// they follow the dictionary of the build loaded since.
///
/// The builder, services and session are not owned; the form, the split
/// buttons, the move receiver and the base-colour menu are. GUI thread
/// only.
class LUMERISWIDGETS_EXPORT VisibilityTool : public GenericTools,
                                             public GenericContentContainer<LayerModel> {
  Q_OBJECT
public:
  VisibilityTool(WidgetBuilder* builder, ServicesInterface* services, const QString& internalName,
                 const QString& name, QWidget* parent = nullptr,
                 Qt::WindowFlags flags = Qt::WindowFlags());
  ~VisibilityTool() override;

  QWidget* getHeader() override;
  QWidget* getContent() override;
  void setIsInPopupToolContainer(bool inPopup) override;
  void activeContent(const QByteArray& id) override;

  void setActiveVisibility(kv::asset::Session* session, const QByteArray& taskContainerId,
                           const QByteArray& visibilityId);

protected:
  VisibilityModel* getVisibilityModel() const;
  void clearLayerWidgets();
  void clearHelperItems();
  void unregisterLayerWidget(LayerWidget* widget);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

protected slots:
  void initializeHelperItems();
  void updateVisibilityToolWidget();
  void updateDefaultBackgroundButtton();
  void onBaseColorChanged();
  void on_baseColorButton_clicked();
  void on_defaultBackgroundButtton_clicked();
  void onActiveVisibilityChanged(const QByteArray& pActiveVisibilityId);
  void onLayerModelAdded(const QByteArray& pLayerModelId);
  void onLayerModelRemoved(const QByteArray& pLayerModelId);
  void onLayerModelMoved(const QByteArray& pContentId);
  void onActiveObjectGroupChanged(const QByteArray& id);
  void on_createLayerButton_clicked();
  void onDrop(QDropEvent* pDropEvent);
  void onMove(int pOrigin, int pDestination);
  void onActivationChanged();
  void onHelperItemClicked();

private:
  void buildForm();
  /// Triggers "CreateLayerModelAction" on the visibility; false when it or
  /// the task is missing.
  bool createLayer();

  WidgetBuilder* mWidgetBuilder;
  QPointer<kv::asset::Session> mSession;
  GenericMoveReceiver* mMoveReceiver = nullptr;
  std::list<LayerWidget*> mLayerWidgets;
  std::vector<QPushButton*> mSplitButtons;
  QString mPendingSplitAttribute;
  VisualStateMenu* mVisualStateMenu = nullptr;
  QLabel* mOverrideMarker = nullptr;

  QWidget* mToolsFrame = nullptr;
  QWidget* mContent = nullptr;
  QPushButton* mBaseColorButton = nullptr;
  QPushButton* mDefaultBackgroundButton = nullptr;
  QWidget* mEmptyLayerFrame = nullptr;
  QWidget* mNewLayerFrame = nullptr;
  QWidget* mSplitterFrame = nullptr;
  QWidget* mSplitterButtonsFrame = nullptr;
  QWidget* mMainLayerFrame = nullptr;
};

} // namespace kv::client

#pragma once

#include <LumerisWidgets/GenericContentContainer.h>
#include <LumerisWidgets/GenericTools.h>
#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <TaskCore/AssetIds.h>
#include <TaskCore/CutPlaneModel.h>

#include <vector>

class QVBoxLayout;

namespace kv::asset {
class Session;
}

namespace kv::client {

class CutPlaneItem;
class CutPlanes;
class WidgetBuilder;

/// The "Cut plane" panel of a task: one item per cut plane of the bound
/// list (items taken from the widget builder's factory registry, where the
/// host registers CutPlaneItem), and the creation of cut planes, the new
/// one fitted to the visible geometry from the current camera and
/// selected. The tool follows the context's active cut-plane list. The
/// creation goes through "CreateCutPlaneModelAction"; without it the
/// button does nothing.
///
/// The builder, services and session are not owned; the form is. GUI
/// thread only.
class LUMERISWIDGETS_EXPORT CutPlaneTool : public GenericTools,
                                           public GenericContentContainer<CutPlaneModel> {
  Q_OBJECT
public:
  CutPlaneTool(WidgetBuilder* builder, ServicesInterface* services, const QString& internalName,
               const QString& name, QWidget* parent = nullptr,
               Qt::WindowFlags flags = Qt::WindowFlags());
  ~CutPlaneTool() override;

  /// Binds the tool to a cut-plane list; the same binding again changes
  /// nothing, a null session and empty ids unbind.
  void setActiveCutplanes(kv::asset::Session* session, const QByteArray& taskContainerId,
                          const QByteArray& cutPlanesId);

  QWidget* getHeader() override;
  QWidget* getContent() override;
  void setIsInPopupToolContainer(bool inPopup) override;
  /// Double clicks leave the active object group alone.
  void activeContent(const QByteArray& id) override;

protected:
  CutPlanes* getCutPlanes() const;
  void clearCutplaneWidgets();
  void unregisterCutplaneWidget(CutPlaneItem* item);
  void contextMenuEvent(QContextMenuEvent* event) override;

protected slots:
  void onCutPlaneModelAdded(kv::asset::tContentId id);
  void onCutPlaneModelRemoved(kv::asset::tContentId id);
  void onCutPlaneModelMoved(kv::asset::tContentId id);
  void onActiveCutPlanesIdChanged(const kv::asset::tContentId& pCutPlanesId);
  void on_createCutPlane_clicked();
  void updateCutPlaneTool();

private:
  void buildForm();

  WidgetBuilder* mWidgetBuilder;
  std::vector<CutPlaneItem*> mCutPlaneItems;

  QWidget* mToolsFrame = nullptr;
  QWidget* mContent = nullptr;
  QWidget* mEmptyStateFrame = nullptr;
  QWidget* mMainCutPlaneContainer = nullptr;
  QVBoxLayout* mCutPlaneLayout = nullptr;
};

} // namespace kv::client

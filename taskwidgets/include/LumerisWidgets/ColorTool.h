#pragma once

#include <LumerisWidgets/GenericContentContainer.h>
#include <LumerisWidgets/GenericTools.h>
#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <TaskCore/AssetIds.h>
#include <TaskCore/ColorBucketModel.h>

#include <list>

class QDropEvent;
class QVBoxLayout;

namespace kv::asset {
class Session;
}

namespace kv::client {

class ColorBucketWidget;
class ColorsModel;
class GenericMoveReceiver;
class WidgetBuilder;

/// The "Color" panel of a task: one row per colour bucket of the bound
/// colours list, in list order (rows borrowed from the widget builder), the
/// creation of buckets (the new one selected alone and made the active
/// object group) and their reordering by drag and drop. The tool follows
/// the context's active colours list. Every change goes through the action
/// manager's undoable actions ("CreateColorBucketModelAction",
/// "MoveColorBucketModelAction"; the rows remove); a missing one leaves its
/// gesture without effect.
///
/// The builder, services and session are not owned; the form and the move
/// receiver are. GUI thread only.
class LUMERISWIDGETS_EXPORT ColorTool : public GenericTools,
                                        public GenericContentContainer<ColorBucketModel> {
  Q_OBJECT
public:
  /// An older drag type for colour buckets, still accepted on the list.
  static const QString sColorMimeType;

  ColorTool(WidgetBuilder* builder, ServicesInterface* services, const QString& internalName,
            const QString& name, QWidget* parent = nullptr,
            Qt::WindowFlags flags = Qt::WindowFlags());
  ~ColorTool() override;

  /// Binds the tool to a colours list; the same binding again changes
  /// nothing, a null session and empty ids unbind.
  void setActiveColor(kv::asset::Session* session, const QByteArray& taskContainerId,
                      const QByteArray& colorsId);

  QWidget* getHeader() override;
  QWidget* getContent() override;
  void setIsInPopupToolContainer(bool inPopup) override;
  void activeContent(const QByteArray& id) override;

protected:
  ColorsModel* getColorModel() const;
  void clearObjectGroupWidgets();
  void unregisterColorBucketWidget(ColorBucketWidget* widget);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

protected slots:
  void updateColorToolWidget();
  void onActiveColorsModelChanged(const kv::asset::tContentId& pContentId);
  void onObjectGroupModelAdded(kv::asset::tContentId pObjectGroupModelId);
  void onObjectGroupModelRemoved(kv::asset::tContentId pObjectGroupModelId);
  void onObjectGroupModelMoved(kv::asset::tContentId pContentId);
  void on_createButton_clicked();
  void onMove(int pOrigin, int pDestination);
  void onDrop(QDropEvent* pDropEvent);
  void onActivationChanged();

private:
  void buildForm();

  WidgetBuilder* mWidgetBuilder;
  GenericMoveReceiver* mMoveReceiver = nullptr;
  std::list<ColorBucketWidget*> mBucketWidgets;

  QWidget* mToolsFrame = nullptr;
  QWidget* mContent = nullptr;
  QWidget* mEmptyStateFrame = nullptr;
  QWidget* mMainObjectGroupFrame = nullptr;
  QVBoxLayout* mRowsLayout = nullptr;
};

} // namespace kv::client

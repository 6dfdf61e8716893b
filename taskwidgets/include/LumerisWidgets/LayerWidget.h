#pragma once

#include <LumerisWidgets/ObjectGroupWidget.h>

#include <QColor>

namespace kv::client {

class LayerModel;
class VisualStateMenu;

/// The row of one layer of the visibility tool: the object group row, with
/// the colour button (in the edit row, so shown only while the layer is
/// active) that opens the visual-state menu, and the remove button, which
/// removes the layer through "RemoveLayerModelAction". Owns its menu.
/// GUI thread only.
class LUMERISWIDGETS_EXPORT LayerWidget : public ObjectGroupWidget {
  Q_OBJECT
public:
  LayerWidget(ServicesInterface* services, QWidget* parent = nullptr,
              Qt::WindowFlags flags = Qt::WindowFlags());
  ~LayerWidget() override;

  void setObjectGroupId(kv::asset::Session* session, const QByteArray& taskContainerId,
                        const QByteArray& layerId) override;

protected:
  void updateWidgetUi() override;
  void onActionButtonClicked() override;
  void onRemoveButtonClicked() override;
  LayerModel* getLayerModel() const;

protected slots:
  void onVisualStateChanged();
  void onColorChanged();

private:
  VisualStateMenu* mVisualStateMenu;
  int mShownVisualState = 4;
  QColor mShownColor;
};

} // namespace kv::client

#pragma once

#include <LumerisWidgets/ObjectGroupWidget.h>

#include <QColor>

namespace kv::client {

class ColorBucketModel;
class VisualStateMenu;

/// The row of one colour bucket of the colour tool: the object group row,
/// whose action button shows the bucket's visual state and colour and
/// opens the visual-state menu on it, and whose remove button removes the
/// bucket through "RemoveColorBucketModelAction" (clearing the active
/// object group first when it is this bucket). The button is restyled only
/// when the shown state or colour changes. Owns its menu. GUI thread only.
class LUMERISWIDGETS_EXPORT ColorBucketWidget : public ObjectGroupWidget {
  Q_OBJECT
public:
  ColorBucketWidget(ServicesInterface* services, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());
  ~ColorBucketWidget() override;

  void setObjectGroupId(kv::asset::Session* session, const QByteArray& taskContainerId,
                        const QByteArray& objectGroupId) override;

protected:
  void updateWidgetUi() override;
  void onActionButtonClicked() override;
  void onRemoveButtonClicked() override;
  ColorBucketModel* getColorBucketModel() const;

protected slots:
  void onColorChanged();

private:
  VisualStateMenu* mVisualStateMenu;
  /// 4, no state, until the first refresh draws.
  int mShownVisualState = 4;
  QColor mShownColor;
};

} // namespace kv::client

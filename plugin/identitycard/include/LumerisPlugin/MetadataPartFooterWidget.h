#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/MetadataIdWidget.h>

#include <memory>

namespace Ui {
class MetadataPartFooterWidget;
}

namespace kv::client {

struct ServicesInterface;

/// The row that closes a card: a shadow under the card. Keeps no state
/// besides the row index; owns its form. GUI thread only.
class LUMERISPLUGIN_EXPORT MetadataPartFooterWidget : public MetadataIdWidget {
  Q_OBJECT

public:
  explicit MetadataPartFooterWidget(QWidget* parent = nullptr);
  ~MetadataPartFooterWidget() override;

  /// The widget builder's creator; services and user data are not used.
  static QWidget* WidgetFactory(ServicesInterface* services, void* userData);

private:
  std::unique_ptr<Ui::MetadataPartFooterWidget> mUi;
};

} // namespace kv::client

#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/MetadataIdWidget.h>

#include <memory>

namespace Ui {
class MetadataEmptyWidget;
}

namespace kv::client {

struct ServicesInterface;

/// The row of a card without entries: "No metadata displayed". Keeps no
/// state besides the row index; owns its form. GUI thread only.
class LUMERISPLUGIN_EXPORT MetadataEmptyWidget : public MetadataIdWidget {
  Q_OBJECT

public:
  explicit MetadataEmptyWidget(QWidget* parent = nullptr);
  ~MetadataEmptyWidget() override;

  /// The widget builder's creator; services and user data are not used.
  static QWidget* WidgetFactory(ServicesInterface* services, void* userData);

private:
  std::unique_ptr<Ui::MetadataEmptyWidget> mUi;
};

} // namespace kv::client

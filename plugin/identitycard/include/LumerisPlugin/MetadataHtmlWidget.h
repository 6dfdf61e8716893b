#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/MetadataDefaultWidgetBase.h>

namespace kv::client {

struct ServicesInterface;

/// The key/value row of a rich-text value: shows its plain text, value of
/// class "html", with a button that opens the HTML in the text viewer.
/// GUI thread only.
class LUMERISPLUGIN_EXPORT MetadataHtmlWidget : public MetadataDefaultWidgetBase {
  Q_OBJECT

public:
  explicit MetadataHtmlWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr);

  /// The widget builder's creator; the user data is the application.
  static QWidget* WidgetFactory(ServicesInterface* services, void* userData);

protected:
  int reservedButtonWidth() const override;
};

} // namespace kv::client

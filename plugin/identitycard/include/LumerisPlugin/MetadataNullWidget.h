#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/MetadataDefaultWidgetBase.h>

namespace kv::client {

struct ServicesInterface;

/// The key/value row of a null value: no browser button, value of class
/// "null" (dimmed, italic). GUI thread only.
class LUMERISPLUGIN_EXPORT MetadataNullWidget : public MetadataDefaultWidgetBase {
  Q_OBJECT

public:
  explicit MetadataNullWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr);

  /// The widget builder's creator; the user data is the application.
  static QWidget* WidgetFactory(ServicesInterface* services, void* userData);
};

} // namespace kv::client

#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/MetadataDefaultWidgetBase.h>

namespace kv::client {

struct ServicesInterface;

/// The key/value row of an ordinary value: no browser button, value of
/// class "default". GUI thread only.
class LUMERISPLUGIN_EXPORT MetadataDefaultWidget : public MetadataDefaultWidgetBase {
  Q_OBJECT

public:
  explicit MetadataDefaultWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr);

  /// The widget builder's creator: a new parentless row; the user data is
  /// the application, the services are not used.
  static QWidget* WidgetFactory(ServicesInterface* services, void* userData);
};

} // namespace kv::client

#pragma once

#include <LumerisPlugin/CommandAction.h>

namespace kv::client {

/// "quickexportaction": its icon through the state visualisation.
class LUMERISPLUGIN_EXPORT QuickExportAction : public CommandAction {
  Q_OBJECT
public:
  explicit QuickExportAction(kal::qzDMIApplication* application);
};

} // namespace kv::client

#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

namespace kv::client {

class ContentContainerInterface;

/// What an item row implements to be bound to the list tool that shows it
/// (the widget builder binds rows as it hands them out and unbinds them as
/// they come back). The container is not owned. GUI thread only.
class LUMERISWIDGETS_EXPORT ContentContainerUserInterface {
public:
  virtual ~ContentContainerUserInterface();
  /// Null unbinds.
  virtual void setContentContainerInterface(ContentContainerInterface* container) = 0;
};

} // namespace kv::client

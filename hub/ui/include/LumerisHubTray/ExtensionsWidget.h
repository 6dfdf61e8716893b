#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

#include <memory>

namespace Ui {
class ExtensionsWidget;
}

namespace kv {

class ConnectionHandler;

/// The popup panel of the help menu's "Extensions": the hub's version and
/// the local VAZ manager's (or "not installed"), with whether it fits this
/// hub. Its content is read once, when it is made: a local VAZ manager
/// installed or updated later shows after the hub restarts. GUI thread
/// only; the handler (not owned) outlives it; owned by the main window.
class LUMERISHUBTRAY_EXPORT ExtensionsWidget : public QWidget {
  Q_OBJECT
public:
  ExtensionsWidget(ConnectionHandler* handler, QWidget* parent);
  ~ExtensionsWidget() override;

private:
  std::unique_ptr<Ui::ExtensionsWidget> mUi;
  ConnectionHandler* mHandler;
};

} // namespace kv

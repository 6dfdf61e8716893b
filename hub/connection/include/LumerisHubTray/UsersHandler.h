#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QObject>

namespace kv {

class ConnectionHandler;

/// Who uses the hub: the accounts, the directory entries and the current
/// connection's account. So far only its place among the hub's objects;
/// the accounts and directories join later. GUI thread only.
class LUMERISHUBTRAY_EXPORT UsersHandler : public QObject {
  Q_OBJECT
public:
  UsersHandler(ConnectionHandler* handler, QObject* parent);
  ~UsersHandler() override;

private:
  ConnectionHandler* mHandler;
};

} // namespace kv

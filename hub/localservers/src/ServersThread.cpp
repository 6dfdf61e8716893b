#include <LumerisHubTray/ServersThread.h>

namespace kv {

ServersThread::ServersThread(const QString& localServersSettingsPath,
                             const QString& hubSettingsPath)
    : mLocalServersSettingsPath(localServersSettingsPath), mHubSettingsPath(hubSettingsPath) {}

ServersThread::~ServersThread() = default;

bool ServersThread::requestStart() { return false; }

bool ServersThread::requestStop() { return false; }

bool ServersThread::requestRestart() { return false; }

void ServersThread::cancelWaiting() {}

} // namespace kv

#include <LumerisHubTray/UsersHandler.h>

namespace kv {

UsersHandler::UsersHandler(ConnectionHandler* handler, QObject* parent) : QObject(parent), mHandler(handler) {}

UsersHandler::~UsersHandler() = default;

} // namespace kv

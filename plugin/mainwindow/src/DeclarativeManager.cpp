#include <LumerisPlugin/DeclarativeManager.h>

#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/SessionWidget.h>

namespace kv::client {

DeclarativeManager::DeclarativeManager(QWidget* view, QObject* parent)
    : QObject(parent), mOverlayWidget(new OverlayWidget(view, this)), mSessionWidget(new SessionWidget(this)) {}

DeclarativeManager::~DeclarativeManager() = default;

void DeclarativeManager::connectSession(QObject* session, ContextInterface* context) {
  mSessionWidget->setSession(session, context);
}

} // namespace kv::client

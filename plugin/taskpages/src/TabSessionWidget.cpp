#include <LumerisPlugin/TabSessionWidget.h>

#include <TaskCore/ContextInterface.h>

namespace kv::client {

TabSessionWidget::TabSessionWidget(QWidget* parent) : QTabWidget(parent) {
  setObjectName(QStringLiteral("tabSessionWidget"));
}

TabSessionWidget::~TabSessionWidget() = default;

void TabSessionWidget::connectSession(QObject* session, ContextInterface* context) {
  if (mContext) disconnect(mContext, nullptr, this, nullptr);
  mSession = session;
  mContext = context;
  mActiveTaskId.clear();
  if (context) {
    connect(context, &ContextInterface::activeTaskChanged, this, &TabSessionWidget::onActiveTaskChanged);
    mActiveTaskId = context->getActiveTaskId();
  }
}

ContextInterface* TabSessionWidget::getContext() const { return mContext; }

void TabSessionWidget::onActiveTaskChanged(const kv::asset::tContainerId& containerId) {
  mActiveTaskId = containerId;
}

} // namespace kv::client

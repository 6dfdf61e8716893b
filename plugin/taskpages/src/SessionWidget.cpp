#include <LumerisPlugin/SessionWidget.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>

#include <TaskCore/ContextInterface.h>

#include "PluginLog.h"

#include <QMetaMethod>
#include <QSet>

namespace kv::client {

SessionWidget::SessionWidget(QObject* parent) : QObject(parent) {}

SessionWidget::~SessionWidget() = default;

int SessionWidget::connectCloudActions(kal::kalActionManager* actions) {
  if (!actions) return 0;
  // The actions are reached by name and their answers by signal name, so
  // that the view does not depend on the actions' classes; the slots take
  // what they need of the signals' arguments.
  struct Link {
    const char* action;
    const char* signal;
    const char* slot;
  };
  static const Link links[] = {
      {"CloudSearchAction", "searchDone", "onCloudAnswered()"},
      {"CloudSearchAction", "searchFailed", "onCloudSearchFailed(QString)"},
      {"CloudGetAction", "getDone", "onCloudAnswered()"},
      {"CloudGetAction", "getFailed", "onCloudGetFailed(QString)"},
      {"AggregationAction", "aggregationDone", "onCloudAnswered()"},
  };
  QSet<QObject*> connectedActions;
  for (const Link& link : links) {
    kal::kalAction* action = actions->getActionByName(link.action);
    if (!action) continue;
    const QMetaObject* meta = action->metaObject();
    QMetaMethod signal;
    for (int i = 0; i < meta->methodCount() && !signal.isValid(); ++i) {
      const QMetaMethod method = meta->method(i);
      if (method.methodType() == QMetaMethod::Signal && method.name() == link.signal) signal = method;
    }
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot(link.slot));
    if (!signal.isValid() || !connect(action, signal, this, slot, Qt::UniqueConnection)) {
      pluginlog::Line(qz::WARNING) << "Session view: cannot follow " << link.signal << " of " << link.action;
      continue;
    }
    connectedActions.insert(action);
  }
  return connectedActions.size();
}

void SessionWidget::setSession(QObject* session, ContextInterface* context) {
  mSession = session;
  mContext = context;
}

ContextInterface* SessionWidget::getContext() const { return mContext; }

void SessionWidget::setVisible(bool visible, bool cloud) {
  mVisible = visible;
  mViewState = cloud ? QStringLiteral("cloud") : QStringLiteral("session");
  if (!visible) mCloudRequested = false;
}

void SessionWidget::onDisplayCloud() { mCloudRequested = mVisible && mViewState == QLatin1String("cloud"); }

void SessionWidget::onCloudSearchFailed(const QString& error) { mLastCloudError = error; }

void SessionWidget::onCloudGetFailed(const QString& error) { mLastCloudError = error; }

void SessionWidget::onCloudAnswered() { mLastCloudError.clear(); }

} // namespace kv::client

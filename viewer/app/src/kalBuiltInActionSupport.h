#pragma once

// What the built-in actions share: translated texts, the engine behind the
// application and the two ways of keeping an action's state.

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzSceneGraph/qzEngineInterface.h>

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QString>

namespace kal::impl {

inline QString actionText(const char* text) { return QCoreApplication::translate("KalActions", text); }
inline QString statusText(const char* text) { return QCoreApplication::translate("", text); }

inline qz::qzEngineInterface* engineOf(qzDMIApplication* application) {
  qzDMRenderer* renderer = application->getDMRenderer();
  return renderer ? renderer->getEngine() : nullptr;
}

inline QIcon iconWithDisabled(const QString& normal, const QString& disabled) {
  QIcon icon;
  icon.addFile(normal, QSize(), QIcon::Normal);
  icon.addFile(disabled, QSize(), QIcon::Disabled);
  return icon;
}

// Checkable actions keep their state in the checked flag: the trigger
// toggles it, so starting from the opposite ends on the asked state and
// fires `triggered()`.
inline void setCheckedState(QAction& action, const QString& state) {
  action.setChecked(state == QLatin1String("disabled"));
  action.activate(QAction::Trigger);
}

inline void setDataState(QAction& action, int key) {
  action.setData(key);
  action.activate(QAction::Trigger);
}


} // namespace kal::impl

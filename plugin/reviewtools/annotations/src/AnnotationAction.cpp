/*
 * Sets up a tool bar action that cannot be checked and, on each trigger, opens the type selector
 * it owns at the mouse position.
 */
#include <LumerisPlugin/AnnotationAction.h>

#include <LumerisPlugin/AnnotationTypeSelector.h>

#include <KalKernel/qzDMIApplication.h>

#include <QCoreApplication>
#include <QCursor>

namespace kv::client {

AnnotationAction::AnnotationAction(kal::qzDMIApplication* application)
    : kal::kalAction(QStringLiteral("annotationAction"), QCoreApplication::translate("AnnotationAction", "Annotations"),
                     application ? application->getActionManager() : nullptr),
      mApplication(application), mSelector(std::make_unique<AnnotationTypeSelector>(application)) {
  setCheckable(false);
  const QIcon icon(QStringLiteral(":/icons/icons/annotation.png"));
  // The tool bar's accordion shows the action's own icon.
  setIcon(icon);
  // The action has the one state 0, so the map holds a single entry, with the same icon as the
  // action.
  tStateVisualizationMap states;
  states.insert(0, qMakePair(QCoreApplication::translate("AnnotationAction", "Annotation"), icon));
  setStateVisualizationMap(states);
  connect(this, &QAction::triggered, this, &AnnotationAction::onTriggered);
}

// Defined here, where AnnotationTypeSelector is a complete type, as deleting it requires.
AnnotationAction::~AnnotationAction() = default;

void AnnotationAction::onTriggered() {
  mSelector->popup(QCursor::pos());
}

} // namespace kv::client

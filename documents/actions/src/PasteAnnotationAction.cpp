/*
 * Pastes an annotation view from the clipboard into the active annotation. The trigger only
 * gathers the payload, the container of the active task and the annotation id; the adding itself
 * is left to the AddRemoveAnnotationAction registered in the action manager.
 */
#include <TaskCore/PasteAnnotationAction.h>

#include <TaskCore/AddRemoveAnnotationAction.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>

#include <KalKernel/kalActionManager.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

namespace kv::client {

const QString PasteAnnotationAction::sMimeType =
    QStringLiteral("application/x-com.3davavi:annotationview");

PasteAnnotationAction::PasteAnnotationAction(ServicesInterface* services,
                                             kal::kalActionManager* manager)
    : kalAction(QStringLiteral("PasteAnnotationAction"),
                QCoreApplication::translate("PasteAnnotationAction", "Paste annotation"), manager),
      mServices(services) {
  connect(this, &QAction::triggered, this, &PasteAnnotationAction::onTriggered);
}

PasteAnnotationAction::~PasteAnnotationAction() = default;

// Looks at the offered format only, so the trigger may still do nothing, for example when the
// payload is empty or no annotation is active.
bool PasteAnnotationAction::CouldPasteAnnotation() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  return data && data->hasFormat(sMimeType);
}

void PasteAnnotationAction::onTriggered() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  // Missing clipboard data and a missing format both end as an empty payload, which the next test
  // turns away.
  const QByteArray payload = data ? data->data(sMimeType) : QByteArray();
  if (payload.isEmpty() || !mServices || !mServices->mContext || !mServices->mCommonServices)
    return;
  ContextInterface& context = *mServices->mContext;
  const QByteArray annotationId = context.getActiveAnnotationId();
  if (annotationId.isEmpty()) return;
  const kv::asset::Session* session = context.getSession(false);
  kv::asset::Container* container =
      session ? session->getContainer(context.getActiveTaskId()) : nullptr;
  if (!container) return;
  kal::kalActionManager* manager = mServices->mCommonServices->getActionManager();
  // Found by name, then checked by type: an action of another class under that name gives null and
  // ends the paste.
  auto* action = manager ? qobject_cast<AddRemoveAnnotationAction*>(
                               manager->getActionByName(AddRemoveAnnotationAction::sActionName))
                         : nullptr;
  if (!action) return;
  // The data has to be in place before the activation, which triggers the other action at once.
  action->setDataForAdd(container, annotationId, payload);
  action->activate(QAction::Trigger);
}

} // namespace kv::client

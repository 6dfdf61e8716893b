#include <TaskCore/UpdateAction.h>

#include <TaskCore/Container.h>
#include <TaskCore/ContentCommands.h>

#include <KalKernel/kalActionManager.h>

#include <QCoreApplication>

#include <memory>

namespace kv::client {

UpdateAction::UpdateAction(kal::kalActionManager* manager)
    : kalAction(QStringLiteral("UpdateAction"),
                QCoreApplication::translate("UpdateAction", "Update content property"), manager) {
  connect(this, &QAction::triggered, this, &UpdateAction::onTriggered);
}

UpdateAction::~UpdateAction() = default;

void UpdateAction::setData(kv::asset::Container* container, const QByteArray& contentId,
                           const QByteArray& property, const QVariant& value, bool undoable,
                           const QVariant* oldValue) {
  mContainer = container;
  mContentId = contentId;
  mProperty = property;
  mValue = value;
  mUndoable = undoable;
  mHasOldValue = oldValue != nullptr;
  mOldValue = oldValue ? *oldValue : QVariant();
}

void UpdateAction::onTriggered() {
  // A trigger with no container, or after it was destroyed, has nothing to
  // change; a command built for it would do nothing either.
  if (!mContainer) return;
  auto command = std::make_unique<UpdateCommand>(mContainer.data(), mContentId, mProperty, mValue,
                                                 mHasOldValue ? &mOldValue : nullptr);
  if (mUndoable) {
    if (kal::kalActionManager* manager = getActionManager()) {
      manager->pushCommand(command.release(), true);
      return;
    }
  }
  command->redo();
}

} // namespace kv::client

/*
 * Base for undo commands that work on a container, plus the warning logged when a content cannot
 * be restored. Commands can outlive their container on an undo stack, so the base listens for its
 * destruction and clears the pointer; derived commands have to test getContainer() for null on
 * each run.
 */
#include <TaskCore/GenericContainerCommand.h>

#include <TaskCore/Container.h>
#include <TaskCore/CreateDeleteCommand.h>

#include <qzSystem/qzLogObject.h>

namespace kv::client {

GenericContainerCommand::GenericContainerCommand(const QString& text,
                                                 kv::asset::Container* container,
                                                 QUndoCommand* parent)
    : QUndoCommand(text, parent), mContainer(container) {
  // A null container is allowed and simply leaves nothing to listen to.
  if (container)
    connect(container, &QObject::destroyed, this, &GenericContainerCommand::onContainerDestroyed);
}

GenericContainerCommand::~GenericContainerCommand() = default;

void GenericContainerCommand::onContainerDestroyed() { mContainer = nullptr; }

} // namespace kv::client

namespace kv::client::impl {

void LogContentNotRestored(const QByteArray& type, const QByteArray& id) {
  qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
      << "CreateDeleteCommand : content " << id.toStdString() << " of type \""
      << type.toStdString()
      << "\" not restored (the type is not registered or the id is already held)";
}

} // namespace kv::client::impl

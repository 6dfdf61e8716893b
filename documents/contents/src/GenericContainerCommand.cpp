#include <TaskCore/GenericContainerCommand.h>

#include <TaskCore/Container.h>

namespace kv::client {

GenericContainerCommand::GenericContainerCommand(const QString& text,
                                                 kv::asset::Container* container,
                                                 QUndoCommand* parent)
    : QUndoCommand(text, parent), mContainer(container) {
  if (container)
    connect(container, &QObject::destroyed, this, &GenericContainerCommand::onContainerDestroyed);
}

GenericContainerCommand::~GenericContainerCommand() = default;

void GenericContainerCommand::onContainerDestroyed() { mContainer = nullptr; }

} // namespace kv::client

#pragma once

#include <TaskCore/Container.h>
#include <TaskCore/TaskCoreExport.h>

#include <QObject>
#include <QPointer>
#include <QUndoCommand>

namespace kv::client {

/// Base of the undo commands that must survive their container: the pointer
/// is guarded, so once the container is destroyed the command's runs do
/// nothing. Its own redo and undo run the child commands. Owned by the undo
/// stack (or its parent command); GUI thread.
class TASKCORE_EXPORT GenericContainerCommand : public QObject, public QUndoCommand {
  Q_OBJECT

public:
  GenericContainerCommand(const QString& text, kv::asset::Container* container,
                          QUndoCommand* parent = nullptr);
  ~GenericContainerCommand() override;

  /// Null once the container is gone.
  kv::asset::Container* getContainer() const { return mContainer.data(); }

protected slots:
  void onContainerDestroyed();

private:
  QPointer<kv::asset::Container> mContainer;
};

} // namespace kv::client

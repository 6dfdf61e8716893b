#pragma once

#include <TaskCore/Container.h>
#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalAction.h>

#include <QByteArray>
#include <QPointer>
#include <QVariant>

namespace kv::client {

/// The action "UpdateAction": sets one Qt property of one content of a
/// container, as an undo step by default. Callers give it its data, then
/// trigger it; the data stays for the next trigger. The container is not
/// owned and is held guarded: triggered after the container is gone, the
/// action does nothing. Owned by its action manager; GUI thread.
class TASKCORE_EXPORT UpdateAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit UpdateAction(kal::kalActionManager* manager);
  ~UpdateAction() override;

  /// `oldValue` (copied; may be null) is what undo restores; without it the
  /// content's value at the trigger is.
  void setData(kv::asset::Container* container, const QByteArray& contentId,
               const QByteArray& property, const QVariant& value, bool undoable,
               const QVariant* oldValue);

protected slots:
  void onTriggered();

private:
  QPointer<kv::asset::Container> mContainer;
  QByteArray mContentId;
  QByteArray mProperty;
  QVariant mValue;
  QVariant mOldValue;
  bool mHasOldValue = false;
  bool mUndoable = true;
};

} // namespace kv::client

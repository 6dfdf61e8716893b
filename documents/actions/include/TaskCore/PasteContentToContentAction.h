#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalAction.h>

#include <QByteArray>
#include <QPointer>

namespace kv::asset {
class Container;
}

namespace kv::client {

class PasteContentTranslatorInterface;
struct ServicesInterface;

/// "PasteContentToContentAction" ("Paste"): overwrites one target content
/// with the first content its translator extracts from the clipboard, as
/// one undo step ("Paste"): the target's former sub-contents leave, the
/// pasted sub-contents come in under their new ids, the target takes the
/// pasted data, the pasted resources are added and those nothing references
/// any more are removed. Further payloads are ignored; the pasted type is
/// not compared with the target's (the caller picks a fitting translator).
///
/// A failed extraction, or a target the container does not hold, logs a
/// WARNING line and changes nothing. The services and the translator are
/// not owned; the container is held behind a guarded pointer. GUI thread
/// only.
class TASKCORE_EXPORT PasteContentToContentAction : public kal::kalAction {
  Q_OBJECT
public:
  PasteContentToContentAction(ServicesInterface* services, kal::kalActionManager* manager);
  ~PasteContentToContentAction() override;

  /// Enabled when the translator is given and can extract from the
  /// clipboard at this moment.
  void configurePasteAction(kv::asset::Container* container, const QByteArray& targetId,
                            PasteContentTranslatorInterface* translator);

protected slots:
  void onTriggered();

private:
  ServicesInterface* mServices;
  PasteContentTranslatorInterface* mTranslator = nullptr;
  QPointer<kv::asset::Container> mContainer;
  QByteArray mTargetId;
};

} // namespace kv::client

#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalAction.h>

#include <QString>

namespace kv::client {

struct ServicesInterface;

/// "PasteAnnotationAction" ("Paste annotation"): hands the clipboard's
/// annotation views to "AddRemoveAnnotationAction" for the active
/// annotation of the active task, which adds them as one undo step. Does
/// nothing, silently, without clipboard data, active annotation, active
/// task container or that action. Keeps nothing between triggers; the
/// services are not owned. GUI thread only.
class TASKCORE_EXPORT PasteAnnotationAction : public kal::kalAction {
  Q_OBJECT
public:
  /// The annotation-view clipboard format.
  static const QString sMimeType;

  PasteAnnotationAction(ServicesInterface* services, kal::kalActionManager* manager);
  ~PasteAnnotationAction() override;

  /// Whether the clipboard offers annotation views now.
  static bool CouldPasteAnnotation();

protected slots:
  void onTriggered();

private:
  ServicesInterface* mServices;
};

} // namespace kv::client

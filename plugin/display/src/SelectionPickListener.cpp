/*
 * Turns a screen pick into a selection of instances or of one annotation. Instances win over
 * annotations, and a pick with neither clears both selections unless Control is held.
 */
#include <LumerisPlugin/SelectionPickListener.h>

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Selection.h>

#include <TaskCore/IdVectors.h>

namespace kv::client {

SelectionPickListener::SelectionPickListener(kal::qzDMIApplication* application, Selection* selection)
    : BehaviorPickListener(application), mSelection(selection) {}

SelectionPickListener::~SelectionPickListener() = default;

void SelectionPickListener::onPick(const std::vector<ScreenPicker::PickResult>& results, const PickRequest& request) {
  if (!mSelection) return;
  tGIIDVector instances;
  instances.reserve(BuildSource, results.size());
  std::vector<std::uint32_t> annotations;
  for (const ScreenPicker::PickResult& result : results) {
    if (result.id.type() == BuildSource && result.id.isValid())
      instances.editList(BuildSource).push_back(result.id.value());
    else if (result.id.type() == TertiarySource)
      annotations.push_back(result.id.value());
  }
  // Several hits can belong to one instance, so each id is kept once.
  instances.sortAndRemoveDuplicated(BuildSource);
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  AnnotationViewManager* annotationSelection = plugin ? plugin->editAnnotationViewManager() : nullptr;
  const bool control = request.modifiers.testFlag(Qt::ControlModifier);

  if (!instances.empty(BuildSource)) {
    mSelection->setSelection(instances, request.selectionMode, this, true);
    if (annotationSelection) annotationSelection->clearSelection(false);
    return;
  }
  // Only a single annotation hit is acted on; two or more are handled like a pick on nothing.
  if (annotations.size() == 1) {
    if (!annotationSelection) return;
    const std::uint32_t annotation = annotations.front();
    if (control) {
      annotationSelection->toggleSelection(annotation);
    } else if (annotationSelection->isSelected(annotation)) {
      // Without Control, a pick on a selected annotation deselects everything. In the other branch
      // the clear comes first, so the toggle leaves just this annotation selected.
      annotationSelection->clearSelection(true);
    } else {
      annotationSelection->clearSelection(true);
      annotationSelection->toggleSelection(annotation);
    }
    return;
  }
  // With Control held, a miss keeps what was selected so far.
  if (control) return;
  mSelection->clearSelection(this);
  if (annotationSelection) annotationSelection->clearSelection(false);
}

} // namespace kv::client

/*
 * Turns a screen pick into a filter box: the valid build instances among the results go to the
 * plug-in, and the box data it returns is set in the box editor. A pick with no such instance
 * leaves the editor's box as it was.
 */
#include <LumerisPlugin/BoxPickListener.h>

#include <LumerisPlugin/BoxFilterEditorWidget.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>

#include <QVariant>

#include <cstdint>

namespace kv::client {

void BoxPickListener::onPick(const std::vector<ScreenPicker::PickResult>& results, const PickRequest& request) {
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  KevraneWidget* main = plugin ? plugin->editKevraneWidget() : nullptr;
  BoxFilterEditorWidget* editor = main ? main->getBoxFilterEditorWidget() : nullptr;
  if (!editor) return;
  std::vector<std::uint32_t> instances;
  for (const ScreenPicker::PickResult& result : results)
    if (result.id.type() == BuildSource && result.id.isValid()) instances.push_back(result.id.value());
  if (instances.empty()) return;
  // With Control held the editor's present box is passed along as well; otherwise an invalid
  // QVariant says there is none.
  const QVariant enclosed =
      request.modifiers.testFlag(Qt::ControlModifier) ? QVariant(editor->getBoxFilterData()) : QVariant();
  editor->setBoxFromData(plugin->getBoundingBoxFilterData(instances, enclosed).toList());
}

} // namespace kv::client

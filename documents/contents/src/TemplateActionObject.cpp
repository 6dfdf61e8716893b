#include <TaskCore/TemplateActionObject.h>

namespace kv::client {

TemplateActionObject::TemplateActionObject(const QString& name, const QString& guiName,
                                           kal::kalActionManager* manager)
    : kalAction(name, guiName, manager) {
  connect(this, &QAction::triggered, this, &TemplateActionObject::onTriggered);
}

TemplateActionObject::~TemplateActionObject() = default;

void TemplateActionObject::onTriggered() { executeAction(); }

} // namespace kv::client

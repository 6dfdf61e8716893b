#include <TaskCore/GuiServicesInterface.h>

#include "TaskCoreMetaTypes.h"

namespace kv::client {

// Out of line, so that the class's virtual table and type information live
// in this library for every implementation elsewhere. annotationMoved
// carries a qzUInt32, which queued connections must know by name.
GuiServicesInterface::GuiServicesInterface() { kv::asset::RegisterTaskCoreMetaTypes(); }
GuiServicesInterface::~GuiServicesInterface() = default;

void GuiServicesInterface::setSelectedAnnotations(const std::vector<unsigned int>& displayIds,
                                                  bool selected) {
  selectAnnotationViews(displayIds, selected);
}

void GuiServicesInterface::focusAnnotationView(unsigned int displayId, int transition,
                                               bool toAnchor) {
  moveToAnnotationView(displayId, transition, toAnchor);
}

} // namespace kv::client

/*
 * Links a visibility backend to its owner, which it hands back as a VisibilityContext.
 */
#include <TaskCore/VisibilityContextImplementation.h>

#include <TaskCore/VisibilityContext.h>

namespace kv::client {

VisibilityContextImplementation::VisibilityContextImplementation(
    ImplementableObject<VisibilityContextImplementation>* owner)
    : ImplementationInterface(owner) {}

VisibilityContextImplementation::~VisibilityContextImplementation() = default;

VisibilityContext* VisibilityContextImplementation::getVisibilityContext() const {
  // Nothing is checked at run time, so the constructor must be given a VisibilityContext as owner.
  return static_cast<VisibilityContext*>(mImplementableObject);
}

} // namespace kv::client

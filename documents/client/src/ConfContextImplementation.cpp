/*
 * Ties a backend implementation to the configuration context that owns it.
 */
#include <TaskCore/ConfContextImplementation.h>

#include <TaskCore/ConfContext.h>

namespace kv::client {

ConfContextImplementation::ConfContextImplementation(
    ImplementableObject<ConfContextImplementation>* owner)
    : ImplementationInterface(owner) {}

ConfContextImplementation::~ConfContextImplementation() = default;

ConfContext* ConfContextImplementation::getConfContext() const {
  // Valid only while the owner really is a ConfContext; a null owner stays null.
  return static_cast<ConfContext*>(mImplementableObject);
}

} // namespace kv::client

/*
 * Passes its owner to the base class and hands it back as a Filter, by a static cast that needs a
 * Filter owner.
 */
#include <TaskCore/FilterImplementation.h>

#include <TaskCore/Filter.h>

namespace kv::client {

FilterImplementation::FilterImplementation(ImplementableObject<FilterImplementation>* owner)
    : ImplementationInterface(owner) {}

FilterImplementation::~FilterImplementation() = default;

Filter* FilterImplementation::getFilter() const {
  return static_cast<Filter*>(mImplementableObject);
}

} // namespace kv::client

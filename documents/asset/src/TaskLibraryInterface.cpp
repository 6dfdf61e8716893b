/*
 * Keeps one services pointer behind a private struct, taken at construction and handed back
 * unchanged; nothing here deletes what it points to.
 */
#include <TaskCore/TaskLibraryInterface.h>

namespace kv::asset {

struct TaskLibraryInterface::Private {
  kv::client::ServicesInterface* mServices;
};

TaskLibraryInterface::TaskLibraryInterface(kv::client::ServicesInterface* services)
    : mPrivate(std::make_unique<Private>(Private{services})) {}

TaskLibraryInterface::~TaskLibraryInterface() = default;

kv::client::ServicesInterface* TaskLibraryInterface::getServices() const {
  return mPrivate->mServices;
}

} // namespace kv::asset

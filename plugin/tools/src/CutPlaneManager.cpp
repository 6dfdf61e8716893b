/*
 * Stores the application pointer it is given without taking ownership.
 */
#include <LumerisPlugin/CutPlaneManager.h>

namespace kv::client {

CutPlaneManager::CutPlaneManager(kal::qzDMIApplication* application) : mApplication(application) {}

CutPlaneManager::~CutPlaneManager() = default;

} // namespace kv::client

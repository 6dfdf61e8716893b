/*
 * Connects a configuration context to the filter manager: start and cancel requests are forwarded
 * to it, and setConfCtxResult brings the answer back. The result and error text stay here until
 * getAndClearResult collects them.
 */
#include <KevraneDBAdapter/ConfContextImplementationKevrane.h>


namespace kv::kvimpl {

ConfContextImplementationKevrane::ConfContextImplementationKevrane(
    kv::client::ImplementableObject<kv::client::ConfContextImplementation>* owner)
    : kv::client::ConfContextImplementation(owner) {
  FilterManager::Edit()->onConfContextCreated(this);
}

ConfContextImplementationKevrane::ConfContextImplementationKevrane(const ConfContextImplementationKevrane& other)
    : kv::client::ConfContextImplementation(other), FilterManager::ReferencedObjectInterface(other),
      mResult(other.mResult), mErrorMessage(other.mErrorMessage) {}

ConfContextImplementationKevrane::~ConfContextImplementationKevrane() {
  // The manager may already be gone at destruction, hence the null test; start and cancel use it
  // untested and need it alive.
  if (FilterManager* manager = FilterManager::Edit()) manager->onConfContextDeleted(this);
}

std::string ConfContextImplementationKevrane::getImplementationDebugString() const {
  return getServerSideIdDebugString();
}

void ConfContextImplementationKevrane::getAndClearResult(kv::tGIIDVector& geometryInstances, QString& error) {
  // Swapping avoids copying the ids. Whatever the caller's vector held lands in mResult and is
  // released below, so a second call yields an empty result and no error.
  geometryInstances.swapAll(mResult);
  error = QString::fromUtf8(mErrorMessage.data(), int(mErrorMessage.size()));
  mErrorMessage.clear();
  mResult.clearAllAndReleaseMemory();
}

void ConfContextImplementationKevrane::appendReferencedObjects(tReferencedObjectCstVector&, const tLiveSet&) const {}

void ConfContextImplementationKevrane::onStartImpl() { FilterManager::Edit()->onConfContextUpdate(this); }

void ConfContextImplementationKevrane::onCancelImpl() { FilterManager::Edit()->onConfContextCancel(this); }

void ConfContextImplementationKevrane::setConfCtxResult(kv::tGIIDVector& result, std::string& error) {
  mErrorMessage.swap(error);
  mResult.swapAll(result);
  // Notifies last, so that a listener reacting at once finds both result and error in place.
  notifyImplementationDone();
}

} // namespace kv::kvimpl

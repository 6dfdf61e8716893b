/*
 * Keeps the geometry instances that are visible under a list of active configurations. A changed
 * list or an update request goes through the asynchronous document to `startRequest_impl`;
 * implementations that finish add their instances to a working set, which replaces the visible one
 * only when all are done. One error empties the whole answer. The free function at the end turns
 * the active ids into their effectivity definitions.
 */
#include <TaskCore/ConfContext.h>
#include <TaskCore/ConfQueries.h>

#include "QueryLog.h"

namespace kv::client {

ConfContext::ConfContext() : AsyncDocument(false, nullptr) {}

ConfContext::~ConfContext() = default;

void ConfContext::setActiveConfs(const std::vector<std::string>& activeConfs) {
  // An equal list, order included, leaves the version alone; the update below still runs, so a
  // change not yet computed gets its start.
  if (activeConfs != mActiveConfs) {
    mActiveConfs = activeConfs;
    setAsyncDocumentModified();
  }
  updateAsyncDocument(false);
}

void ConfContext::updateConfContext() { updateAsyncDocument(false); }

std::string ConfContext::getDebugIdString() const {
  std::string text = "ConfContext";
  appendImplementationDebugStrings(text);
  return text;
}

void ConfContext::startRequest_impl() {
  mWorkingError.clear();
  mWorkingGIIDs.clearAll();
  startImplementationsUpdate();
}

void ConfContext::cancelRequest_impl() { cancelImplementationsUpdate(); }

void ConfContext::onImplementationDone(ConfContextImplementation* implementation) {
  tGIIDVector geometryInstances;
  QString error;
  implementation->getAndClearResult(geometryInstances, error);
  if (!error.isEmpty()) {
    if (!mWorkingError.isEmpty()) mWorkingError += QLatin1Char(',');
    mWorkingError += error;
  }
  // Tests the error gathered so far, not just this implementation's: after one failure the results
  // of later implementations are dropped too.
  if (!mWorkingError.isEmpty())
    mWorkingGIIDs.clearAll();
  else
    mWorkingGIIDs.insertOptimized(geometryInstances);
}

void ConfContext::onAllImplementationsDone() {
  mError = mWorkingError;
  // Until this swap readers see the previous answer. After an error the working set is empty, and
  // so the visible set becomes empty.
  mVisibleGIIDs.swapAll(mWorkingGIIDs);
  mWorkingGIIDs.clearAllAndReleaseMemory();
  if (!mError.isEmpty()) LogQueryCritical("Error while updating conf context : ", mError);
  mVisibleGiidsAvailable = mError.isEmpty();
  // Instances, error and flag are in place before completion is reported, because listeners of
  // `confChanged` run at once and may read them.
  onAsyncDocumentUpdateDone(mError);
  emit confChanged();
}

} // namespace kv::client

// Kept beside the context: the rest of the configuration queries are also
// compiled into the proxy core, which has no contexts.
namespace kv::conf {

// Appends pointers into `definitions`, so that map must outlive `confs` and keep its entries. On
// an unknown id the entries found before it stay in the list.
bool ExtractConfFromConfCtx(const kv::client::ConfContext& context,
                            const std::map<std::string, ConfInformation>& definitions,
                            tConfEffectivityList& confs) {
  for (const std::string& id : context.getActiveConfs()) {
    const auto found = definitions.find(id);
    if (found == definitions.end()) {
      kv::client::LogQueryCritical("Fail to retrieve effectivities of ", QString::fromStdString(id));
      return false;
    }
    confs.push_back(&found->second.conf);
  }
  return true;
}

} // namespace kv::conf

/*
 * Hands the thread's run to the cleaner's loop and joins on destruction.
 */
#include "DocStoreCleanerWorker.h"

#include <DaemonRelayCore/DocStoreCleaner.h>

namespace kv::proxy {

DocStoreCleanerWorker::~DocStoreCleanerWorker() { waitThread(kInfinite); }

void DocStoreCleanerWorker::run() { mCleaner->runWorker(); }

} // namespace kv::proxy

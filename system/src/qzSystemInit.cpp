#include <qzSystem/qzSystemInit.h>

#include <qzSystem/qzCrashGuard.h>
#include <qzSystem/qzInitState.h>
#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzWaitCondition.h>

#include "qzConcurrentPoolGlobal.h"
#include "qzInitStateControl.h"
#include "qzResourceTable.h"
#include "qzSSELaneMasks.h"

namespace qz {

namespace {

// The light counter decides when the library goes down; the full counter
// only tells whether the full level still has to be added.
impl::LibInitCounter gLightCounter("systemlight", true);
impl::LibInitCounter gFullCounter("systemfull", false);

} // namespace

void initializeQzSystem(InitType level, bool) {
  if (level != INIT_SYSTEM_LIGHT && level != INIT_SYSTEM_FULL) return;

  if (gLightCounter.incrementInitCounter()) {
    impl::SetQzSystemInitMode(1);
    qzLog::createInstance(false);
    impl::FillSSELaneMasks();
    qzSystemUtils::InitializeSystemUtils();
    qzStringUtils::InitializeStringUtils();
    rc::impl::qzResourceTable::Create();
  }

  if (level == INIT_SYSTEM_FULL && gFullCounter.incrementInitCounter()) {
    // Full mode first: the locks and threads made below must not report
    // that they came too early.
    impl::SetQzSystemInitMode(2);
    impl::RecordQzSystemInitProcessId(qzSystemUtils::GetCurrentProcessID());
    rc::impl::qzResourceTable::MakeThreadSafe();
    qzLog::edit().makeThreadSafe();
    qzWaitCondition::FindBestImplementation();
    impl::CreateGlobalConcurrentPool(
        static_cast<std::uint32_t>(qzSystemUtils::GetIdealThreadCount()));
    exception::impl::InstallSignalWatchers();
  }
}

void terminateQzSystem() {
  if (!gLightCounter.decrementInitCounter()) return;
  gFullCounter.clearInitCounter();
  if (impl::GetQzSystemInitMode() == 2) {
    impl::DestroyGlobalConcurrentPool();
    exception::impl::UninstallSignalWatchers();
  }
  rc::impl::qzResourceTable::Destroy();
  qzStringUtils::TerminateStringUtils();
  qzSystemUtils::TerminateSystemUtils();
  qzLog::destroyInstance();
  impl::SetQzSystemInitMode(0);
}

} // namespace qz

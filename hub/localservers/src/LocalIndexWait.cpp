#include "LocalIndexWait.h"

#include "VerdanceJob.h"

#include <DaemonRelayCore/CheckForEsSync.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace kv {

namespace {
constexpr std::uint32_t kMaxWaitMs = 600000;
}

void LocalIndexWait::WaitForBuild(VerdanceJob& job, const std::string& buildId, const std::string& projectId,
                                  const qz::qzCancelFlag& cancel, const QString& cancelMessage, QString& message) {
  message.clear();
  if (!job.mHttpPool) {
    message = QCoreApplication::translate("VerdanceProxy",
                                          "download build, Error while checking ES sync state (general error) ");
    return;
  }
  kv::proxy::CheckForEsSync check;
  for (;;) {
    const kv::proxy::CheckForEsSync::Res result =
        check.checkForSync(buildId, projectId, job.mPgPool, *job.mHttpPool, job.mLocalConnection,
                           job.mSettings.mElastic, kMaxWaitMs);
    // A cancel wins over every outcome, an index already in sync included.
    if (cancel.isRaised()) {
      message = cancelMessage;
      return;
    }
    if (result == kv::proxy::CheckForEsSync::Synchronized) return;
    if (result == kv::proxy::CheckForEsSync::WaitedTooLong) {
      message = QCoreApplication::translate("VerdanceProxy",
                                            "download build, Error while checking ES sync state (waiting too long) ") +
                QString::fromStdString(check.getLastWaitReasonOrError());
      return;
    }
    if (result != kv::proxy::CheckForEsSync::Waiting) {
      message = QCoreApplication::translate("VerdanceProxy",
                                            "download build, Error while checking ES sync state (general error) ") +
                QString::fromStdString(check.getLastWaitReasonOrError());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

} // namespace kv

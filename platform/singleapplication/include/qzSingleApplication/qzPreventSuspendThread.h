#pragma once

#include <qzSingleApplication/qzSingleApplicationExport.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstdint>
#include <functional>

namespace qz {

/// Keeps the machine from sleeping while asked to. The thread states the
/// wish to the system at once after each change and renews it every 30 s;
/// stopping wakes it at once.
///
/// The system's side is a step called on the thread with the current wish:
/// by default it holds logind's "sleep:idle" block inhibitor while the wish
/// is true and lets it go otherwise (no system bus: nothing, after one INFO
/// line per process). A caller may give its own step.
///
/// Any thread may call `setKeepAwake` and `requestStop`. The owner starts
/// the thread (`startThread`), calls `requestStop`, and destroys the object,
/// which joins the thread.
class QZSINGLEAPPLICATION_EXPORT qzPreventSuspendThread : public qzThread {
public:
  using tApplyFunction = std::function<void(bool keepAwake)>;
  static constexpr std::uint32_t kRenewalMs = 30000;

  explicit qzPreventSuspendThread(bool keepAwake, tApplyFunction apply = {});
  /// Joins the thread; `requestStop` must have been called before.
  ~qzPreventSuspendThread() override;

  /// Wakes the thread only when the value changes.
  void setKeepAwake(bool keepAwake);
  bool getKeepAwake() const;
  void requestStop();

protected:
  void run() override;

private:
  mutable qzMutex mMutex;
  qzWaitCondition mWake;
  bool mKeepAwake;
  bool mRunning = true;
  tApplyFunction mApply;
};

} // namespace qz

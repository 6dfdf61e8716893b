#include "qzGuardedThread.h"

namespace qz::impl {
namespace {

// Read by the signal handler: static TLS, which needs no allocation on first
// use.
thread_local __attribute__((tls_model("initial-exec"))) int tGuardDepth = 0;
thread_local qzGuardedThread::ThrowRecord tLastThrow;

} // namespace

bool qzGuardedThread::IsGuarding() { return tGuardDepth > 0; }

void qzGuardedThread::EnterGuard() { ++tGuardDepth; }

void qzGuardedThread::LeaveGuard() { --tGuardDepth; }

void qzGuardedThread::RecordThrow(const void* object, const std::type_info* type) {
  ThrowRecord& record = tLastThrow;
  record.object = object;
  record.type = type;
  void* frames[qzStackTrace::kMaxFrames + 2];
  const int count = qzStackTrace::Capture(frames, qzStackTrace::kMaxFrames + 2);
  // Leave out this function and the hook.
  const int skip = count > 2 ? 2 : count;
  record.count = count - skip;
  for (int i = 0; i < record.count; ++i) record.frames[i] = frames[i + skip];
}

qzGuardedThread::ThrowRecord& qzGuardedThread::LastThrow() { return tLastThrow; }

} // namespace qz::impl

// The crash guard on Linux. A fault cannot be resumed as an exception here:
// the handler records it once and the process then ends by the signal's
// default action (the handler is reset on entry and the signal re-delivered),
// so a fault never loops and a crash never hangs. The handler runs on an
// alternate stack, so a stack overflow is recorded too, and it neither
// allocates nor takes a lock that the crashed code may hold: it formats into
// static storage and writes through qzCrashRecordSink.

#include <qzSystem/qzCrashGuard.h>

#include "qzCrashRecordSink.h"
#include "qzGuardedThread.h"
#include "qzSignalSafeSleep.h"
#include "qzSignalSafeText.h"
#include "qzStringTextSink.h"
#include "qzStackTrace.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>

#include <cxxabi.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace qz {
namespace {

// The thread's alternate signal stack, made when the thread first runs guarded
// code and released when the thread ends.
class AlternateStack {
public:
  void ensure() {
    if (mMemory) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    mSize = 256 * 1024;
    void* memory = mmap(nullptr, mSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t mine{};
    mine.ss_sp = memory;
    mine.ss_size = mSize;
    if (sigaltstack(&mine, nullptr) != 0) {
      munmap(memory, mSize);
      return;
    }
    mMemory = memory;
  }
  ~AlternateStack() {
    if (!mMemory) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == mMemory) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
    munmap(mMemory, mSize);
  }

private:
  void* mMemory = nullptr;
  std::size_t mSize = 0;
};
thread_local AlternateStack tAlternateStack;

// --- Fault names: the exception codes under which the original platform
// reports the same faults, so that records read the same everywhere.

struct FaultCode {
  std::uint32_t code;
  const char* name;
};

constexpr std::uint32_t kThrowCode = 0xE06D7363u;

constexpr FaultCode kFaultNames[] = {
    {0x80000002u, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003u, "EXCEPTION_BREAKPOINT"},
    {0x80000004u, "EXCEPTION_SINGLE_STEP"},
    {0xC0000005u, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006u, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC000001Du, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025u, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026u, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008Cu, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008Du, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008Eu, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008Fu, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090u, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091u, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092u, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093u, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094u, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095u, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096u, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FDu, "EXCEPTION_STACK_OVERFLOW"},
    {kThrowCode, "Msvc C++ Exception"},
};

const char* faultName(std::uint32_t code) {
  for (const FaultCode& entry : kFaultNames)
    if (entry.code == code) return entry.name;
  return "Unknown Exception Code";
}

// `stackLow`: the low end of the faulting thread's stack, 0 when unknown.
std::uint32_t faultCode(int signal, const siginfo_t* info, std::uintptr_t stackLow) {
  const int sub = info->si_code;
  switch (signal) {
  case SIGSEGV: {
    // A fault within the guard zone just below the thread's stack is an overflow.
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t zone = 64 * 1024;
    if (stackLow != 0 && address + zone >= stackLow && address < stackLow + zone)
      return 0xC00000FDu;
    return 0xC0000005u;
  }
  case SIGBUS:
    return sub == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
  case SIGILL:
    return (sub == ILL_PRVOPC || sub == ILL_PRVREG) ? 0xC0000096u : 0xC000001Du;
  case SIGFPE:
    switch (sub) {
    case FPE_INTDIV:
      return 0xC0000094u;
    case FPE_INTOVF:
      return 0xC0000095u;
    case FPE_FLTDIV:
      return 0xC000008Eu;
    case FPE_FLTOVF:
      return 0xC0000091u;
    case FPE_FLTUND:
      return 0xC0000093u;
    case FPE_FLTRES:
      return 0xC000008Fu;
    case FPE_FLTSUB:
      return 0xC000008Cu;
    default:
      return 0xC0000090u;
    }
  default:
    return 0;
  }
}

const char* watchedSignalName(int signal) {
  switch (signal) {
  case SIGILL:
    return "SIGILL";
  case SIGFPE:
    return "SIGFPE";
  case SIGSEGV:
    return "SIGSEGV";
  default:
    return "";
  }
}

void appendGuardHeader(impl::qzTextSink& out, std::uint32_t code, std::uint64_t processId,
                       std::uint64_t threadId) {
  out.append("Catch SEH Exception ");
  out.append(faultName(code));
  out.append(" 0x");
  out.appendHex(code);
  out.append(", PID ");
  out.appendDecimal(processId);
  out.append(" TID ");
  out.appendDecimal(threadId);
}

// --- The fatal-signal handler.

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

std::mutex sInstallMutex;
bool sHandlerInstalled = false; // under sInstallMutex
std::atomic<bool> sHandlerReady{false};
// Guarded calls running on any thread: the handler stays while one runs, so
// that taking the watchers down does not leave a running guard blind.
std::atomic<int> sActiveGuards{0};
std::atomic<bool> sWatchersRegistered{false};
struct sigaction sPrevious[NSIG];

std::atomic<bool> sRecordTaken{false};
std::atomic<bool> sRecordWritten{false};
char sRecordBuffer[64 * 1024];
void* sSignalFrames[impl::qzStackTrace::kMaxFrames];

void appendSignalStack(impl::qzTextSink& out, const void* context) {
  const int count = impl::qzStackTrace::Capture(sSignalFrames, impl::qzStackTrace::kMaxFrames);
  // Start at the faulting instruction, leaving out the handler's own frames.
  const auto* machine = static_cast<const ucontext_t*>(context);
  const auto faultPc = static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
  int first = 0;
  for (int i = 0; i < count; ++i)
    if (reinterpret_cast<std::uintptr_t>(sSignalFrames[i]) == faultPc) {
      first = i;
      break;
    }
  impl::qzStackTrace::Append(out, sSignalFrames + first, count - first, false);
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  std::uintptr_t stackLow = 0;
  const bool guarded = impl::qzGuardedThread::FindGuardFromSignal(stackLow);
  const bool watched = sWatchersRegistered.load() && watchedSignalName(signal)[0] != '\0';
  if (guarded || watched) {
    if (!sRecordTaken.exchange(true)) {
      impl::qzSignalSafeText text(sRecordBuffer, sizeof sRecordBuffer);
      if (guarded) {
        appendGuardHeader(text, faultCode(signal, info, stackLow), static_cast<std::uint64_t>(getpid()),
                          static_cast<std::uint64_t>(gettid()));
      } else {
        text.append("Catch signal ");
        text.append(watchedSignalName(signal));
      }
      appendSignalStack(text, context);
      impl::qzCrashRecordSink::WriteCritical(text.data(), text.size());
      sRecordWritten.store(true);
    } else {
      // Another thread is writing the one record of this crash: let it finish
      // before this fault ends the process.
      for (int i = 0; i < 300 && !sRecordWritten.load(); ++i) impl::SignalSafeSleepMs(10);
    }
  }

  // SA_RESETHAND has already left the default action in place; hand the signal
  // to whoever watched it before us (the default action, usually). A fault
  // strikes again when the handler returns; a sent signal is raised again and
  // arrives as soon as the handler returns.
  sigaction(signal, &sPrevious[signal], nullptr);
  if (info->si_code <= 0) raise(signal);
  errno = savedErrno;
}

void installHandler() {
  if (sHandlerReady.load()) return;
  std::lock_guard<std::mutex> lock(sInstallMutex);
  if (sHandlerInstalled) return;
  impl::qzStackTrace::Prepare();
  impl::qzCrashRecordSink::RefreshTimeZone();
  struct sigaction action {};
  action.sa_sigaction = &onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  // A second fault while the record is being written kills at once instead
  // of re-entering the handler.
  sigemptyset(&action.sa_mask);
  for (int signal : kGuardedSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kGuardedSignals) sigaction(signal, &action, &sPrevious[signal]);
  sHandlerInstalled = true;
  sHandlerReady.store(true);
}

void uninstallHandler() {
  std::lock_guard<std::mutex> lock(sInstallMutex);
  if (!sHandlerInstalled) return;
  // Cleared before the guards are counted: a guard that enters now either is
  // counted here or finds the handler not ready and waits for this lock.
  sHandlerReady.store(false);
  if (sActiveGuards.load() > 0) {
    sHandlerReady.store(true);
    return;
  }
  for (int signal : kGuardedSignals) sigaction(signal, &sPrevious[signal], nullptr);
  sHandlerInstalled = false;
}

// --- Records of escaping exceptions, on ordinary paths.

void logCritical(const std::string& message) {
  qzLogObject(CRITICAL, nullptr, qzLog::editPtr(), "qzSystem") << message;
}

// `object` is the escaping exception object when known (null otherwise).
void logThrowRecord(const void* object) {
  std::string text;
  impl::qzStringTextSink out(text);
  appendGuardHeader(out, kThrowCode, qzSystemUtils::GetCurrentProcessID(),
                    static_cast<std::uint64_t>(gettid()));
  impl::qzGuardedThread::ThrowRecord& record = impl::qzGuardedThread::LastThrow();
  const std::type_info* type = abi::__cxa_current_exception_type();
  // A freed exception's storage is soon given to the next one: the type must
  // match as well as the address.
  const bool sameThrow =
      record.type && type && *record.type == *type && (!object || record.object == object);
  if (record.count > 0 && sameThrow) {
    impl::qzStackTrace::Append(out, record.frames, record.count, true);
  } else {
    // The throw was not seen (raised again from an exception pointer, or
    // thrown by code that does not reach the hook): the stack of the guard is
    // the best there is.
    void* frames[impl::qzStackTrace::kMaxFrames];
    const int count = impl::qzStackTrace::Capture(frames, impl::qzStackTrace::kMaxFrames);
    impl::qzStackTrace::Append(out, frames, count, true);
  }
  record.count = 0;
  logCritical(text);
}

void warnGuardTableFull() {
  static std::atomic<bool> sWarned{false};
  if (sWarned.exchange(true)) return;
  qzLogObject(WARNING, nullptr, qzLog::editPtr(), "qzSystem")
      << "More than " << impl::qzGuardedThread::kMaxGuardedThreads
      << " threads run guarded code at once: a fault of the others is reported as one outside a guard";
}

class GuardScope {
public:
  GuardScope() {
    ++sActiveGuards;
    installHandler();
    tAlternateStack.ensure();
    if (!impl::qzGuardedThread::EnterGuard()) warnGuardTableFull();
  }
  ~GuardScope() {
    impl::qzGuardedThread::LeaveGuard();
    --sActiveGuards;
  }
  GuardScope(const GuardScope&) = delete;
  GuardScope& operator=(const GuardScope&) = delete;
};

} // namespace

namespace exception {

bool IsSigWatcherRegistered() { return sWatchersRegistered.load(); }

namespace impl {

void ExecGuardedCode(void (*function)(void*), void* data) {
  GuardScope scope;
  try {
    function(data);
  } catch (abi::__forced_unwind&) {
    throw; // thread cancellation is not a crash
  } catch (const std::exception& error) {
    logThrowRecord(dynamic_cast<const void*>(&error));
    logCritical(std::string("Catch std exception : ") + error.what());
    throw;
  } catch (...) {
    logThrowRecord(nullptr);
    logCritical("Catch std exception : Unknown");
    throw std::runtime_error("Unknown std exception");
  }
}

void ExecGuardedCode(void (*function)()) {
  ExecGuardedCode([](void* plain) { reinterpret_cast<void (*)()>(plain)(); },
                  reinterpret_cast<void*>(function));
}

void InstallSignalWatchers() {
  qzLogObject(DEBUG, nullptr, qzLog::editPtr(), nullptr)
      << "Register signal and exception watchers";
  installHandler();
  tAlternateStack.ensure();
  sWatchersRegistered.store(true);
}

void UninstallSignalWatchers() {
  sWatchersRegistered.store(false);
  uninstallHandler();
}

} // namespace impl
} // namespace exception
} // namespace qz

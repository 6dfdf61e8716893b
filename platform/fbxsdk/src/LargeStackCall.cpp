#include "LargeStackCall.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

// Which sanitizer the build has: gcc says so by macros, clang by
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define LARGE_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARGE_STACK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define LARGE_STACK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LARGE_STACK_TSAN 1
#endif
#endif

#if defined(LARGE_STACK_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

#include <cstdint>
#include <cstring>
#include <exception>

namespace fbxsdk_impl {
namespace {

constexpr std::size_t kDefaultStackBytes = std::size_t(512) << 20;

struct Call {
  const std::function<void()>* work = nullptr;
  std::exception_ptr failure;
};

void runCall(Call& call) {
  try {
    (*call.work)();
  } catch (...) {
    call.failure = std::current_exception();
  }
}

void* runWork(void* argument) {
  runCall(*static_cast<Call*>(argument));
  return nullptr;
}

// The work on a new thread with a stack of stackBytes, joined; pthread's
// error number, 0 when it ran.
int runOnNewThread(Call& call, std::size_t stackBytes) {
  pthread_attr_t attributes;
  int result = pthread_attr_init(&attributes);
  if (result != 0) return result;
  result = pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  if (result == 0) result = pthread_create(&thread, &attributes, &runWork, &call);
  pthread_attr_destroy(&attributes);
  if (result == 0) pthread_join(thread, nullptr);
  return result;
}

#if defined(LARGE_STACK_TSAN)
// The thread sanitizer follows no switch of stacks: there every call gets a
// thread of its own.
constexpr bool kSwitchStacks = false;
#else
constexpr bool kSwitchStacks = true;
#endif

// The large stack of one thread, on which its calls run without leaving the
// thread (a hand-over to another thread costs two wake-ups a call, more
// than a small file's read): reserved on the thread's first call, kept for
// its next ones and unmapped when the thread ends. After each call it gives
// back the pages the call used past the first megabyte (a deep file's
// recursion would otherwise keep them). A forked process's copy is its
// forking thread's, which goes on with it.
class ThreadStack {
public:
  ThreadStack() = default;
  ~ThreadStack() {
    // A process ended from inside a call (exit there runs this on the
    // stack itself) keeps the stack for the little that is left of it.
    if (mLow && !mInCall) ::munmap(mLow, mBytes);
  }
  ThreadStack(const ThreadStack&) = delete;
  ThreadStack& operator=(const ThreadStack&) = delete;

  // The calling thread's; null when it is inside a call already (its
  // stack is in use) or none could be reserved.
  static ThreadStack* ofThisThread() {
    thread_local ThreadStack sStack;
    if (sStack.mInCall || (!sStack.mLow && !sStack.reserve())) return nullptr;
    return &sStack;
  }

  // Runs the call on this stack and comes back; false, with errno, when it
  // could not switch (the call has then not run).
  bool run(Call& call) {
    ucontext_t inside{};
    if (::getcontext(&inside) != 0) return false;
    inside.uc_stack.ss_sp = static_cast<char*>(mLow) + guardBytes();
    inside.uc_stack.ss_size = mBytes - guardBytes();
    inside.uc_link = &mCaller;
    sRunning = &call;
    ::makecontext(&inside, &ThreadStack::enter, 0);
    mInCall = true;
#if defined(LARGE_STACK_ASAN)
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, inside.uc_stack.ss_sp, inside.uc_stack.ss_size);
#endif
    const bool switched = ::swapcontext(&mCaller, &inside) == 0;
#if defined(LARGE_STACK_ASAN)
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    mInCall = false;
    if (switched) releaseUsed();
    return switched;
  }

private:
  static std::size_t guardBytes() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? std::size_t(page) : 4096;
  }

  bool reserve() {
    void* low = ::mmap(nullptr, kDefaultStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (low == MAP_FAILED) return false;
    // A recursion past the bottom faults on the guard page rather than
    // writing into whatever lies below: without it, no stack.
    if (::mprotect(low, guardBytes(), PROT_NONE) != 0) {
      ::munmap(low, kDefaultStackBytes);
      return false;
    }
    mLow = low;
    mBytes = kDefaultStackBytes;
    return true;
  }

  static void enter() {
#if defined(LARGE_STACK_ASAN)
    // The address sanitizer is told of both switches: here, where the stack
    // left is the caller's, and at the end, back to it.
    const void* callerBottom = nullptr;
    std::size_t callerSize = 0;
    __sanitizer_finish_switch_fiber(nullptr, &callerBottom, &callerSize);
    runCall(*sRunning);
    __sanitizer_start_switch_fiber(nullptr, callerBottom, callerSize);
#else
    runCall(*sRunning);
#endif
  }

  // Drops the pages a deep call used (the stack grows down), keeping the
  // top megabyte for the calls that follow; what the next call touches
  // comes back as zeroed pages. Whether the call went that deep is asked of
  // one page, so a shallow call (most of them) costs no release, whose
  // flush of every processor's address cache is dear.
  void releaseUsed() const {
    const std::uintptr_t low = reinterpret_cast<std::uintptr_t>(mLow) + guardBytes();
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(mLow) + mBytes;
    constexpr std::uintptr_t kKept = std::uintptr_t(1) << 20;
    const std::uintptr_t page = guardBytes();
    const std::uintptr_t probe = (top - kKept - page) & ~(page - 1);
    unsigned char resident = 0;
    if (::mincore(reinterpret_cast<void*>(probe), std::size_t(page), &resident) != 0 || (resident & 1) == 0) return;
    ::madvise(reinterpret_cast<void*>(low), probe + page - low, MADV_DONTNEED);
  }

  // The call being entered on this thread.
  static thread_local Call* sRunning;

  void* mLow = nullptr;
  std::size_t mBytes = 0;
  bool mInCall = false;
  ucontext_t mCaller{};
};

thread_local Call* ThreadStack::sRunning = nullptr;

} // namespace

bool runWithLargeStack(const std::function<void()>& work, std::string& error, std::size_t stackBytes) {
  Call call;
  call.work = &work;
  int result = 0;
  ThreadStack* stack = kSwitchStacks && stackBytes == kDefaultStackBytes ? ThreadStack::ofThisThread() : nullptr;
  if (!stack || !stack->run(call)) result = runOnNewThread(call, stackBytes);
  if (result != 0) {
    error = std::string("cannot start a thread with a large stack: ") + std::strerror(result);
    return false;
  }
  if (call.failure) std::rethrow_exception(call.failure);
  return true;
}

} // namespace fbxsdk_impl

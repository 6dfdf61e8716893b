#include "LargeStackCall.h"

#include <pthread.h>

#include <cstring>
#include <exception>

namespace fbxsdk_impl {
namespace {

struct Call {
  const std::function<void()>& work;
  std::exception_ptr failure;
};

void* runWork(void* argument) {
  Call& call = *static_cast<Call*>(argument);
  try {
    call.work();
  } catch (...) {
    call.failure = std::current_exception();
  }
  return nullptr;
}

} // namespace

bool runWithLargeStack(const std::function<void()>& work, std::string& error, std::size_t stackBytes) {
  Call call{work, nullptr};
  pthread_attr_t attributes;
  int result = pthread_attr_init(&attributes);
  if (result == 0) {
    result = pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    if (result == 0) result = pthread_create(&thread, &attributes, &runWork, &call);
    pthread_attr_destroy(&attributes);
    if (result == 0) pthread_join(thread, nullptr);
  }
  if (result != 0) {
    error = std::string("cannot start a thread with a large stack: ") + std::strerror(result);
    return false;
  }
  if (call.failure) std::rethrow_exception(call.failure);
  return true;
}

} // namespace fbxsdk_impl

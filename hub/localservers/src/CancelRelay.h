#pragma once

#include <atomic>
#include <thread>

namespace kv {

/// The libraries an operation calls poll a plain `const bool&` for a cancel;
/// the manager's flag is atomic. A relay thread copies the flag into the
/// plain one every few milliseconds while it lives, so that a cancel also
/// reaches a long call already under way. Built and destroyed on the
/// operation's thread; `flag()` is read by the callees only.
class CancelRelay {
public:
  explicit CancelRelay(const std::atomic<bool>& source);
  ~CancelRelay();
  CancelRelay(const CancelRelay&) = delete;
  CancelRelay& operator=(const CancelRelay&) = delete;

  const bool& flag() const { return mFlag; }
  const bool* pointer() const { return &mFlag; }
  bool cancelled() const { return mSource.load(); }

private:
  const std::atomic<bool>& mSource;
  bool mFlag = false;
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

} // namespace kv

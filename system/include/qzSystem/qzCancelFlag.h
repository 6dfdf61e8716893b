#pragma once

#include <atomic>

namespace qz {

/// A request to stop, raised by one thread and polled by others while a long
/// call runs. Many interfaces poll a flag handed to them as `const bool*`
/// (or `const bool&`): `pointer()` gives this flag in that form, and
/// `IsRaised` is how such a callee reads it. Every access, the owner's and
/// the callees', is atomic (through std::atomic_ref), so a flag raised during
/// a transfer or a restore is no data race. A std::atomic<bool> member would
/// have no `bool` to hand to those interfaces; a flag that a callee polls is
/// therefore a plain bool under an atomic view, never a const object.
///
/// The owner keeps the flag alive while any callee may poll it; any thread
/// may raise, reset or read it. Not copyable: callees hold its address.
class qzCancelFlag {
public:
  qzCancelFlag() = default;
  qzCancelFlag(const qzCancelFlag&) = delete;
  qzCancelFlag& operator=(const qzCancelFlag&) = delete;

  void raise() noexcept { std::atomic_ref<bool>(mRaised).store(true, std::memory_order_release); }
  /// Clears the flag for the next operation; only while no callee polls it.
  void reset() noexcept { std::atomic_ref<bool>(mRaised).store(false, std::memory_order_release); }
  bool isRaised() const noexcept { return IsRaised(&mRaised); }

  /// The flag as the polling interfaces take it; read it with `IsRaised`.
  const bool* pointer() const noexcept { return &mRaised; }
  const bool& flag() const noexcept { return mRaised; }

  /// Reads a flag handed on as `const bool*`; null reads as not raised. The
  /// atomic view only loads, so dropping the const writes nothing (a caller's
  /// constant `false` reads as well).
  static bool IsRaised(const bool* flag) noexcept {
    return flag != nullptr &&
           std::atomic_ref<bool>(*const_cast<bool*>(flag)).load(std::memory_order_acquire);
  }

private:
  alignas(std::atomic_ref<bool>::required_alignment) bool mRaised = false;
};

} // namespace qz

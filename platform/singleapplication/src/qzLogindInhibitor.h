#pragma once

namespace qz::impl {

/// One inhibitor lock of logind (org.freedesktop.login1), held as the file
/// descriptor logind hands out: the lock lasts until the descriptor closes.
/// Without a system bus or logind every call does nothing; the first such
/// call of the process logs one INFO line. One object is used by one thread
/// at a time; D-Bus calls block for at most a few seconds.
class qzLogindInhibitor {
public:
  qzLogindInhibitor() = default;
  ~qzLogindInhibitor() { release(); }
  qzLogindInhibitor(const qzLogindInhibitor&) = delete;
  qzLogindInhibitor& operator=(const qzLogindInhibitor&) = delete;

  /// Takes the lock unless one is held; what is "sleep", "sleep:idle", ...,
  /// mode "block" or "delay". False when logind gave none.
  bool take(const char* what, const char* why, const char* mode);
  void release();
  bool isHeld() const { return mFd >= 0; }

  /// False when no system bus can be there (no address set and no socket
  /// at D-Bus's default place): then nobody starts Qt's D-Bus thread, and
  /// the first such answer of the process logs the INFO line.
  static bool SystemBusMayExist();

private:
  int mFd = -1;
};

} // namespace qz::impl

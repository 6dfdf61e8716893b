#pragma once

#include <qzSystem/qzSystemExport.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace qz {

/// The levels of log lines. Inside a qzLogObject the value 4 marks an object
/// that writes nothing.
enum qzLogType : std::int32_t { DEBUG = 0, INFO = 1, WARNING = 2, CRITICAL = 3 };

/// The process-wide logger. Lines are normally written through qzLogObject;
/// `Write` formats one line as the level word, "(" qualifier ")" when there is
/// a qualifier, " : ", the local time as "%a %b %d %H:%M:%S %Y", a blank and
/// the message, and hands it to the custom handler, the console (LF) and the
/// log file (CR LF).
///
/// The log file is UTF-8 and starts with a byte-order mark; it is opened and
/// closed for every line, so several processes may share it, and with a size
/// limit it rotates into up to 128 numbered backups ("<file>_0.back" the
/// newest). After `makeThreadSafe` every `Write` runs under a process-wide
/// recursive lock (lines of different threads never mix, and a custom handler
/// may log), and the file part also under a named system lock derived from the
/// file's path (lines of different processes never mix). A line that cannot
/// reach the file is lost silently.
///
/// Configure it (file handler, levels, blacklist) at start-up; `Write` and the
/// level queries may be called from any thread.
class QZSYSTEM_EXPORT qzLog {
public:
  /// Receives the bare message of every line, under the logger's lock, on the
  /// writing thread.
  using tCustomHandler = void (*)(const std::string& message, qzLogType type,
                                  const std::string& qualifier, void* userData);

  /// Flag bits of `installFileHandlerExUtf8`.
  enum FileHandlerFlags : std::int32_t {
    FILE_DELETE_EXISTING = 1,        // start a new file
    FILE_BACKUP_EXISTING = 2,        // with 1: first move the existing file into the backups
    FILE_ECHO_TO_CONSOLE = 4,        // echo every line to standard output
    FILE_CREATE_WITH_FIRST_LINE = 8, // do not create the file before the first line
  };
  static constexpr std::int32_t kMaxBackups = 128;

  /// Creates the instance unless one exists; with true also `makeThreadSafe`.
  static void createInstance(bool threadSafe);
  static void destroyInstance();
  static const qzLog& get() { return *msInstance.load(); }
  static qzLog& edit() { return *msInstance.load(); }
  /// Null before `createInstance` and after `destroyInstance`.
  static qzLog* editPtr() { return msInstance.load(); }

  /// The current local time as "%a %b %d %H:%M:%S %Y".
  static std::string GetTime();
  /// One line (prefix, message, LF) to standard output, flushed.
  static void WriteToStd(const std::string& message, qzLogType type, const std::string& qualifier);
  /// INFO, WARNING and CRITICAL messages to the system log under `source`
  /// ("qzLog" when empty), cut to 16384 bytes; DEBUG is never sent.
  static void WriteToSystemLog(const std::string& message, qzLogType type,
                               const std::string& qualifier, const std::string& source);

  /// Writes one line to every output; does not look at the level switches.
  void Write(const std::string& message, qzLogType type, const std::string& qualifier);

  void installFileHandlerUtf8(const std::string& fileName);
  /// Replaces the file handler. A size limit of 0 or less means none; the
  /// backup count is capped at kMaxBackups. When the file cannot be created,
  /// no file handler is kept and a CRITICAL line says so.
  void installFileHandlerExUtf8(const std::string& fileName, std::int32_t flags,
                                std::int64_t sizeLimit, std::int32_t backupCount);
  /// Forgets the file, its limits and its lock, and turns the console echo off.
  void removeFileHandler();
  std::string getCurrentLogFileNameUtf8() const;

  /// Null removes the handler.
  void installCustomHandler(tCustomHandler handler, void* userData);
  /// A custom handler with its user data; a null function is none.
  struct CustomHandler {
    tCustomHandler function = nullptr;
    void* userData = nullptr;
  };
  /// Installs `handler`, in one step under the logger's lock, and sets
  /// `previous` to a handler passing lines on to the one replaced (null if
  /// none), to call in `handler` and to give back with `restoreCustomHandler`
  /// at its end. `previous` is written under the lock before `handler` is
  /// installed, so a line logged by another thread meanwhile finds it whole.
  void exchangeCustomHandler(CustomHandler handler, CustomHandler& previous);
  /// Installs `replacement` while `expected` is the installed handler (same
  /// function and user data); otherwise false, and a handler since chained to
  /// `expected` passes on to `replacement`: handlers may end in any order.
  bool restoreCustomHandler(CustomHandler expected, CustomHandler replacement);
  void setEchoToConsole(bool echo);

  void setLogTypeEnabled(qzLogType type, bool enabled);
  bool isLogTypeEnabled(qzLogType type) const;

  /// Blacklists (enabled false) or clears (enabled true) DEBUG qualifiers; the
  /// text lists them separated by blanks, ",", ";", "/", "\" or "|".
  void setDebugSubTypeEnabled(const char* qualifiers, bool enabled);
  /// True unless the qualifier is blacklisted (exact match); null is enabled.
  bool isDebugSubTypeEnabled(const char* qualifier);

  /// Creates the process lock and, with a file, the file's system lock.
  void makeThreadSafe();

  qzLog(const qzLog&) = delete;
  qzLog& operator=(const qzLog&) = delete;

private:
  struct State;

  qzLog();
  ~qzLog();

  std::unique_ptr<State> mState;
  static std::atomic<qzLog*> msInstance;
};

} // namespace qz

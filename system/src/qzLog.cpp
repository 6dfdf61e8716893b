#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzInitState.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutexSystem.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include "qzCrashRecordSink.h"
#include "qzFdIo.h"
#include "qzMutexSystemFile.h"
#include "qzSystemLogSender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

namespace qz {

std::atomic<qzLog*> qzLog::msInstance{nullptr};

namespace {

// What `exchangeCustomHandler` hands out stands for the replaced handler
// through one of these, so that the logger can point it elsewhere when that
// handler ends before the one chained to it.
struct HandlerLink {
  qzLog::CustomHandler target;
};

// Runs under the logger's lock, inside the handler that was chained.
void passToLink(const std::string& message, qzLogType type, const std::string& qualifier,
                void* link) {
  const qzLog::CustomHandler& target = static_cast<HandlerLink*>(link)->target;
  if (target.function) target.function(message, type, qualifier, target.userData);
}

} // namespace

struct QZSYSTEM_NO_EXPORT qzLog::State {
  std::unique_ptr<qzMutex> processMutex;
  std::unique_ptr<qzMutexSystem> systemMutex;
  tCustomHandler handler = nullptr;
  void* userData = nullptr;
  // Links handed out and not yet given back; a handler given back is
  // installed or spliced in as the handler its link stands for.
  std::vector<std::unique_ptr<HandlerLink>> links;
  std::string fileName;
  std::string fileNameLocal;
  std::int32_t backupCount = 0;
  std::int64_t sizeLimit = 0;
  std::atomic<bool> echo{true};

  // The blacklist is meant to be set at start-up, but a settings change may
  // come while other threads log: it has its own small lock.
  std::mutex blacklistMutex;
  std::set<std::string> blacklist;
  std::unique_ptr<std::string> pendingBlacklistMessage;

  std::atomic<bool> levels[4] = {false, true, true, true};

  // The process lock, once `makeThreadSafe` made it; before that the logger
  // belongs to the one thread that sets the program up.
  void lock() const {
    if (processMutex) processMutex->lock();
  }
  void unlock() const {
    if (processMutex) processMutex->unlock();
  }
  CustomHandler resolve(CustomHandler handler);
  void appendToFile(const std::string& line);
  void rotate();
  // The signal handler reads what this publishes: the logger's lock keeps
  // two threads from publishing at once.
  void publishCrashOutputs() const;
};

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

const char* levelWord(qzLogType type) {
  switch (type) {
  case DEBUG:
    return "DEBUG";
  case INFO:
    return "INFO";
  case WARNING:
    return "WARNING";
  case CRITICAL:
    return "CRITICAL";
  default:
    return "UNKNOWN";
  }
}

std::string linePrefix(qzLogType type, const std::string& qualifier) {
  std::string prefix = levelWord(type);
  if (!qualifier.empty()) prefix += "(" + qualifier + ")";
  prefix += " : ";
  prefix += qzLog::GetTime();
  prefix += ' ';
  return prefix;
}

// Every line starts a new file with the byte-order mark when it finds the file
// empty, whoever created or truncated it. Mark and line go in one write, so
// that a concurrent reader or a crash never sees a file that holds the mark
// alone, and they go whole or not at all: a line the disk had no room for
// is taken out again rather than left for the next one to be glued onto.
void writeLine(int fd, const std::string& line) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return;
  iovec parts[] = {{const_cast<char*>(kByteOrderMark), status.st_size == 0 ? 3u : 0u},
                   {const_cast<char*>(line.data()), line.size()}};
  impl::AppendWholeV(fd, parts, 2, status.st_size);
}

void sendToSyslog(qzLogType type, const std::string& source, const std::string& message) {
  // openlog keeps the ident pointer and is process-wide: one sender at a time.
  static std::mutex syslogMutex;
  const int priority = type == WARNING ? LOG_WARNING : type == CRITICAL ? LOG_ERR : LOG_INFO;
  std::lock_guard<std::mutex> lock(syslogMutex);
  openlog(source.c_str(), LOG_PID, LOG_USER);
  syslog(priority, "%s", message.c_str());
  closelog();
}

std::atomic<impl::tSystemLogSender> sSystemLogSender{&sendToSyslog};

constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;

} // namespace

qzLog::qzLog() : mState(std::make_unique<State>()) {}

qzLog::~qzLog() = default;

void qzLog::createInstance(bool threadSafe) {
  if (!msInstance.load()) {
    qzLog* made = new qzLog;
    made->mState->publishCrashOutputs(); // no other thread sees it yet
    msInstance.store(made);
  }
  if (threadSafe) msInstance.load()->makeThreadSafe();
}

void qzLog::destroyInstance() {
  qzLog* instance = msInstance.exchange(nullptr);
  impl::qzCrashRecordSink::Withdraw();
  delete instance;
}

std::string qzLog::GetTime() {
  return qzSystemUtils::GetCurrentTimeAsString("%a %b %d %H:%M:%S %Y", true);
}

void qzLog::WriteToStd(const std::string& message, qzLogType type, const std::string& qualifier) {
  const std::string line = linePrefix(type, qualifier) + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void qzLog::WriteToSystemLog(const std::string& message, qzLogType type,
                             const std::string& /*qualifier*/, const std::string& source) {
  if (type == DEBUG) return;
  std::string text =
      qzStringUtils::convertCharset(message, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
  if (text.size() > 16384) text.resize(16384);
  const std::string ident = source.empty()
                                ? std::string("qzLog")
                                : qzStringUtils::convertCharset(source, qzStringUtils::UTF8,
                                                                qzStringUtils::LOCAL_CODEPAGE);
  sSystemLogSender.load()(type, ident, text);
}

void qzLog::Write(const std::string& message, qzLogType type, const std::string& qualifier) {
  const std::string prefix = linePrefix(type, qualifier);
  mState->lock();
  if (State& state = *mState; state.handler)
    state.handler(message, type, qualifier, state.userData);
  if (mState->echo.load()) {
    const std::string line = prefix + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  if (!mState->fileName.empty()) {
    // Without the cross-process lock (it could not be made or taken) the line
    // is still written: one append of a whole line does not mix with others.
    const bool locked = mState->systemMutex && mState->systemMutex->lock();
    mState->appendToFile(prefix + message + "\r\n");
    if (locked) mState->systemMutex->unlock();
  }
  mState->unlock();
  impl::qzCrashRecordSink::RefreshTimeZone();
}

void qzLog::State::appendToFile(const std::string& line) {
  int fd = open(fileNameLocal.c_str(), kOpenFlags, 0666);
  if (fd < 0) return;
  if (sizeLimit > 0) {
    // The test comes before the line: a line may take the file past the limit.
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size > sizeLimit) {
      close(fd);
      rotate();
      fd = open(fileNameLocal.c_str(), kOpenFlags | O_TRUNC, 0666);
      if (fd < 0) return;
    }
  }
  writeLine(fd, line);
  close(fd);
}

void qzLog::State::rotate() {
  if (!qzDirUtils::FileExistsUtf8(fileName)) return;
  const auto backup = [this](std::int32_t index) {
    return fileName + "_" + std::to_string(index) + ".back";
  };
  for (std::int32_t i = backupCount - 1; i >= 0; --i) {
    qzDirUtils::RemoveFileUtf8(backup(i));
    qzDirUtils::RenameFileUtf8(i >= 1 ? backup(i - 1) : fileName, backup(i), nullptr);
  }
}

void qzLog::installFileHandlerUtf8(const std::string& fileName) {
  installFileHandlerExUtf8(fileName, 0, -1, 0);
}

void qzLog::installFileHandlerExUtf8(const std::string& fileName, std::int32_t flags,
                                     std::int64_t sizeLimit, std::int32_t backupCount) {
  State& state = *mState;
  state.lock();
  removeFileHandler();
  state.fileName = fileName;
  state.fileNameLocal =
      qzStringUtils::convertCharset(fileName, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
  state.sizeLimit = sizeLimit;
  state.backupCount = std::min(backupCount, kMaxBackups);
  if (!fileName.empty() && IsQzSystemThreadSafe())
    state.systemMutex = std::make_unique<qzMutexSystem>(fileName.c_str());
  state.echo.store((flags & FILE_ECHO_TO_CONSOLE) != 0);

  const bool locked = state.systemMutex && state.systemMutex->lock();
  if ((flags & (FILE_DELETE_EXISTING | FILE_BACKUP_EXISTING)) ==
      (FILE_DELETE_EXISTING | FILE_BACKUP_EXISTING))
    state.rotate();
  if (flags & FILE_DELETE_EXISTING) qzDirUtils::RemoveFileUtf8(fileName);
  bool created = true;
  // With FILE_CREATE_WITH_FIRST_LINE the first line creates the file; every
  // line that finds the file empty starts it with the byte-order mark.
  if (!qzDirUtils::FileExistsUtf8(fileName) && !(flags & FILE_CREATE_WITH_FIRST_LINE)) {
    const int fd =
        state.fileNameLocal.empty() ? -1 : open(state.fileNameLocal.c_str(), kOpenFlags, 0666);
    created = fd >= 0;
    if (created) {
      writeLine(fd, std::string());
      close(fd);
    }
  }
  if (locked) state.systemMutex->unlock();
  state.publishCrashOutputs();
  state.unlock();

  if (!created) {
    removeFileHandler();
    qzLogObject(CRITICAL, nullptr, this, nullptr)
        << "Fail to install log file handler to " << fileName;
  }
}

void qzLog::removeFileHandler() {
  State& state = *mState;
  state.lock();
  state.fileName.clear();
  state.fileNameLocal.clear();
  state.sizeLimit = 0;
  state.backupCount = 0;
  state.systemMutex.reset();
  state.echo.store(false);
  state.publishCrashOutputs();
  state.unlock();
}

std::string qzLog::getCurrentLogFileNameUtf8() const {
  mState->lock();
  std::string name = mState->fileName;
  mState->unlock();
  return name;
}

void qzLog::installCustomHandler(tCustomHandler handler, void* userData) {
  mState->lock();
  mState->handler = handler;
  mState->userData = handler ? userData : nullptr;
  mState->unlock();
}

// Under the logger's lock. A link given back is used up: the handler it
// stood for takes its place.
qzLog::CustomHandler qzLog::State::resolve(CustomHandler handler) {
  if (handler.function != &passToLink) return handler.function ? handler : CustomHandler{};
  const auto found = std::find_if(links.begin(), links.end(), [&](const std::unique_ptr<HandlerLink>& link) {
    return link.get() == handler.userData;
  });
  if (found == links.end()) return {}; // given back twice
  const CustomHandler target = (*found)->target;
  links.erase(found);
  return target;
}

void qzLog::exchangeCustomHandler(CustomHandler handler, CustomHandler& previous) {
  mState->lock();
  const CustomHandler installed = mState->resolve(handler);
  previous = {};
  if (mState->handler) {
    mState->links.push_back(std::make_unique<HandlerLink>(HandlerLink{{mState->handler, mState->userData}}));
    previous = {&passToLink, mState->links.back().get()};
  }
  mState->handler = installed.function;
  mState->userData = installed.userData;
  mState->unlock();
}

bool qzLog::restoreCustomHandler(CustomHandler expected, CustomHandler replacement) {
  mState->lock();
  const CustomHandler next = mState->resolve(replacement);
  const bool installed = mState->handler == expected.function &&
                         mState->userData == (expected.function ? expected.userData : nullptr);
  if (installed) {
    mState->handler = next.function;
    mState->userData = next.userData;
  } else if (expected.function) {
    // Ended below the installed handler: whoever was chained to it now
    // passes on to what it had been chained to.
    for (const std::unique_ptr<HandlerLink>& link : mState->links)
      if (link->target.function == expected.function && link->target.userData == expected.userData)
        link->target = next;
  }
  mState->unlock();
  return installed;
}

void qzLog::setEchoToConsole(bool echo) {
  mState->lock();
  mState->echo.store(echo);
  mState->publishCrashOutputs();
  mState->unlock();
}

void qzLog::setLogTypeEnabled(qzLogType type, bool enabled) {
  if (type < DEBUG || type > CRITICAL) return;
  mState->lock();
  mState->levels[type].store(enabled);
  if (type == CRITICAL) mState->publishCrashOutputs();
  mState->unlock();
}

bool qzLog::isLogTypeEnabled(qzLogType type) const {
  if (type < DEBUG || type > CRITICAL) return true; // written as UNKNOWN
  return mState->levels[type].load();
}

void qzLog::setDebugSubTypeEnabled(const char* qualifiers, bool enabled) {
  if (!qualifiers) return;
  std::string text = qualifiers;
  for (char& c : text)
    if (c == ' ' || c == ',' || c == ';' || c == '\\' || c == '|') c = '/';
  std::vector<std::string> added;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(mState->blacklistMutex);
    for (std::string& item : qzStringUtils::Split(text, '/', true)) {
      qzStringUtils::trim(item);
      if (item.empty()) continue;
      if (enabled) {
        changed |= mState->blacklist.erase(item) > 0;
      } else if (mState->blacklist.insert(item).second) {
        added.push_back(item);
        changed = true;
      }
    }
  }
  if (!changed) return;
  auto message = std::make_unique<std::string>("qzDebug qualifier(s) blacklist : ");
  for (std::size_t i = 0; i < added.size(); ++i) *message += (i ? " '" : "'") + added[i] + "'";
  mState->lock();
  mState->pendingBlacklistMessage = std::move(message);
  mState->unlock();
}

bool qzLog::isDebugSubTypeEnabled(const char* qualifier) {
  if (!qualifier) return true;
  mState->lock();
  std::unique_ptr<std::string> pending = std::move(mState->pendingBlacklistMessage);
  mState->unlock();
  if (pending) Write(*pending, DEBUG, std::string());
  std::lock_guard<std::mutex> lock(mState->blacklistMutex);
  return mState->blacklist.count(qualifier) == 0;
}

void qzLog::makeThreadSafe() {
  State& state = *mState;
  if (!state.processMutex) state.processMutex = std::make_unique<qzMutex>();
  state.lock();
  if (!state.fileName.empty() && !state.systemMutex)
    state.systemMutex = std::make_unique<qzMutexSystem>(state.fileName.c_str());
  state.publishCrashOutputs();
  state.unlock();
}

void qzLog::State::publishCrashOutputs() const {
  const std::string lockFile = systemMutex && systemMutex->isValid()
                                   ? impl::SystemMutexLockFilePath(fileName)
                                   : std::string();
  impl::qzCrashRecordSink::Publish(fileNameLocal, lockFile, echo.load(), levels[CRITICAL].load());
}

namespace impl {

void SetSystemLogSender(tSystemLogSender sender) {
  sSystemLogSender.store(sender ? sender : &sendToSyslog);
}

} // namespace impl
} // namespace qz

#include <SplashShared/SplashSharedMemory.h>

#include "UserDataCheck.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Block layout: a fixed header, then the message as UTF-16 units, then the
// user data as the bytes of EncodeUserData. Lengths are checked against the
// capacities on every read, so a block damaged by the other process never
// makes this one read past its end.
//
// Every object holds a shared lock on the byte just past the block (an open
// file description lock, so it goes with the object's descriptor, and with
// the process when it dies) for as long as it lives: a block that nobody
// holds so any more is one whose creator died before it could remove it.
struct SplashSharedMemory::Header {
  std::uint32_t magic;
  std::uint32_t version;
  std::int32_t state;
  float progress;
  std::uint32_t messageLength;
  std::uint32_t userDataLength;
};

namespace {

constexpr std::uint32_t kMagic = 0x50535a51; // "QZSP"
// 2: its objects hold the liveness lock; only such blocks are ever swept.
constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kMessageOffset = sizeof(std::uint32_t) * 8;
constexpr std::size_t kUserDataOffset = kMessageOffset + sizeof(char16_t) * SplashSharedMemory::kMessageCapacity;
constexpr std::size_t kBlockSize = kUserDataOffset + SplashSharedMemory::kUserDataCapacity;
static_assert(kMessageOffset >= sizeof(std::uint32_t) * 6, "the header fits before the message");

QString systemError(const char* what) {
  return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// The liveness lock on the byte past the block: shared for an object that
// uses the block, exclusive (and not waited for) to learn that none does.
bool lockLiveness(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(kBlockSize);
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Where the system keeps its shared-memory objects on Linux.
constexpr const char* kObjectFolder = "/dev/shm";

// Removes the blocks of this user that no live object holds: the hand-over
// data (the session's secrets) of a creator that was killed must not stay
// behind. Only blocks of this layout and version count; one being made
// (still smaller than a block) is left alone.
void removeAbandonedBlocks(const QByteArray& own) {
  const QByteArray prefix = "qzsplash-" + QByteArray::number(static_cast<qulonglong>(::geteuid())) + "-";
  DIR* folder = ::opendir(kObjectFolder);
  if (!folder) return;
  while (const dirent* entry = ::readdir(folder)) {
    const QByteArray name = QByteArray("/") + entry->d_name;
    if (!QByteArray(entry->d_name).startsWith(prefix) || name == own) continue;
    const int fd = ::shm_open(name.constData(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) continue;
    struct stat info {};
    std::uint32_t head[2] = {};
    const bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                      (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(kBlockSize) &&
                      ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                      head[0] == kMagic && head[1] == kVersion;
    if (ours && lockLiveness(fd, F_WRLCK)) ::shm_unlink(name.constData());
    ::close(fd); // lets the lock go
  }
  ::closedir(folder);
}

} // namespace

// Holds the block's file lock for one read or write.
class SplashSharedMemory::Lock {
public:
  Lock(int fd, int mode) : mFd(fd) {
    while (::flock(mFd, mode) != 0 && errno == EINTR) {
    }
  }
  ~Lock() { ::flock(mFd, LOCK_UN); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

private:
  int mFd;
};

QByteArray SplashSharedMemory::ObjectName(const QString& key) {
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(40);
  return "/qzsplash-" + QByteArray::number(static_cast<qulonglong>(::geteuid())) + "-" + hash;
}

SplashSharedMemory::SplashSharedMemory(const QString& key) : mKey(key), mName(ObjectName(key)) {
  mFd = ::shm_open(mName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (mFd >= 0) {
    mCreator = true;
    // Held before the block has its size: a sweep never takes a block being
    // made for an abandoned one.
    // The creation mode is masked by the umask; make sure it is exactly 0600.
    if (!lockLiveness(mFd, F_RDLCK) || ::fchmod(mFd, S_IRUSR | S_IWUSR) != 0 ||
        ::ftruncate(mFd, static_cast<off_t>(kBlockSize)) != 0) {
      mError = systemError("cannot size the splash block");
      ::close(mFd);
      ::shm_unlink(mName.constData());
      mFd = -1;
      mCreator = false;
      return;
    }
  } else if (errno == EEXIST) {
    mFd = ::shm_open(mName.constData(), O_RDWR | O_CLOEXEC, 0);
    if (mFd < 0) {
      mError = systemError("cannot open the splash block");
      return;
    }
    struct stat info {};
    if (::fstat(mFd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0 ||
        info.st_size < static_cast<off_t>(kBlockSize)) {
      mError = QStringLiteral("the splash block %1 is not a private block of this user").arg(key);
      ::close(mFd);
      mFd = -1;
      return;
    }
    if (!lockLiveness(mFd, F_RDLCK)) {
      mError = systemError("cannot hold the splash block");
      ::close(mFd);
      mFd = -1;
      return;
    }
  } else {
    mError = systemError("cannot create the splash block");
    return;
  }
  void* address = ::mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, mFd, 0);
  if (address == MAP_FAILED) {
    mError = systemError("cannot map the splash block");
    ::close(mFd);
    if (mCreator) ::shm_unlink(mName.constData());
    mFd = -1;
    mCreator = false;
    return;
  }
  mData = static_cast<unsigned char*>(address);
  {
    Lock lock(mFd, LOCK_EX);
    Header* block = header();
    if (mCreator || block->magic != kMagic || block->version != kVersion) {
      // A fresh object reads as zeros; a block from another layout is reset.
      std::memset(mData, 0, kUserDataOffset);
      block->magic = kMagic;
      block->version = kVersion;
    }
  }
  // A new session starts: what an earlier one left behind goes now.
  if (mCreator) removeAbandonedBlocks(mName);
}

SplashSharedMemory::~SplashSharedMemory() {
  if (mData) ::munmap(mData, kBlockSize);
  if (mFd >= 0) ::close(mFd);
  if (mCreator) ::shm_unlink(mName.constData());
}

SplashSharedMemory::Header* SplashSharedMemory::header() const {
  return reinterpret_cast<Header*>(mData);
}

int SplashSharedMemory::state() const {
  if (!mData) return -1;
  Lock lock(mFd, LOCK_SH);
  return header()->state;
}

bool SplashSharedMemory::setState(int state) {
  if (!mData) return false;
  Lock lock(mFd, LOCK_EX);
  header()->state = state;
  return true;
}

float SplashSharedMemory::progress() const {
  if (!mData) return 0.0f;
  Lock lock(mFd, LOCK_SH);
  return header()->progress;
}

bool SplashSharedMemory::setProgress(float progress) {
  if (!mData) return false;
  Lock lock(mFd, LOCK_EX);
  header()->progress = progress;
  return true;
}

QString SplashSharedMemory::message() const {
  if (!mData) return QString();
  Lock lock(mFd, LOCK_SH);
  const std::uint32_t length = std::min<std::uint32_t>(header()->messageLength, kMessageCapacity);
  QString text(static_cast<int>(length), Qt::Uninitialized);
  std::memcpy(text.data(), mData + kMessageOffset, length * sizeof(char16_t));
  return text;
}

bool SplashSharedMemory::setMessage(const QString& message) {
  if (!mData) return false;
  const int length = std::min(message.size(), kMessageCapacity);
  Lock lock(mFd, LOCK_EX);
  std::memcpy(mData + kMessageOffset, message.constData(), static_cast<std::size_t>(length) * sizeof(char16_t));
  header()->messageLength = static_cast<std::uint32_t>(length);
  return length == message.size();
}

QVariant SplashSharedMemory::userData() const {
  if (!mData) return QVariant();
  QByteArray bytes;
  {
    Lock lock(mFd, LOCK_SH);
    const std::uint32_t length = header()->userDataLength;
    if (length == 0 || length > static_cast<std::uint32_t>(kUserDataCapacity)) return QVariant();
    bytes = QByteArray(reinterpret_cast<const char*>(mData + kUserDataOffset), static_cast<int>(length));
  }
  return DecodeUserData(bytes);
}

bool SplashSharedMemory::setUserData(const QVariant& data) {
  if (!mData) return false;
  const QByteArray bytes = data.isValid() ? EncodeUserData(data) : QByteArray();
  if (bytes.size() > kUserDataCapacity) return false;
  Lock lock(mFd, LOCK_EX);
  std::memcpy(mData + kUserDataOffset, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  header()->userDataLength = static_cast<std::uint32_t>(bytes.size());
  return true;
}

QByteArray SplashSharedMemory::EncodeUserData(const QVariant& data) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream.setVersion(QDataStream::Qt_5_15);
  stream << data;
  return bytes;
}

QVariant SplashSharedMemory::DecodeUserData(const QByteArray& bytes) {
  // Qt would reserve whatever count the bytes announce before reading one
  // element: they are walked first, every count against the bytes left.
  if (!UserDataCheck::Fits(bytes)) return QVariant();
  QDataStream stream(bytes);
  stream.setVersion(QDataStream::Qt_5_15);
  QVariant value;
  stream >> value;
  if (stream.status() != QDataStream::Ok || !stream.atEnd()) return QVariant();
  return value;
}

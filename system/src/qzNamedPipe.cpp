#include <qzSystem/qzNamedPipe.h>

#include "qzNamedPipeAddress.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qz {

struct qzNamedPipe::Private {
  tHandle handle = kInvalidHandle;
  // Bytes taken from the write buffer in one piece and not yet all accepted
  // by the system, with how many of them it has accepted so far.
  std::vector<char> writeInFlight;
  std::size_t writeDone = 0;
  // The last read found nothing waiting, so the pipe waits for input.
  bool readWaiting = false;
  bool writeChannelClosed = false;
  bool readChannelClosed = false;
  bool writeFailed = false;

  void clearState() {
    writeInFlight.clear();
    writeDone = 0;
    readWaiting = false;
    writeChannelClosed = false;
    readChannelClosed = false;
    writeFailed = false;
  }
};

namespace {

// How long a client waits for room in a server's queue of connections.
constexpr int kBusyWaitMs = 5000;

bool resizeStorage(std::vector<char>& buffer, std::uint64_t& maximum, std::uint64_t size) {
  if (size <= maximum) {
    if (buffer.size() > size) return false;
    std::vector<char> resized;
    resized.reserve(size);
    resized.assign(buffer.begin(), buffer.end());
    buffer.swap(resized);
  } else {
    buffer.reserve(size);
  }
  maximum = size;
  return true;
}

} // namespace

qzNamedPipe::qzNamedPipe() : mPrivate(std::make_unique<Private>()) {
  mReadBuffer.reserve(mMaxReadBufferSize);
  mWriteBuffer.reserve(mMaxWriteBufferSize);
  mPrivate->writeInFlight.reserve(mMaxWriteBufferSize);
}

qzNamedPipe::~qzNamedPipe() { closeNamedPipe(); }

bool qzNamedPipe::connectToNamedPipeServerUtf8(const std::string& name) {
  if (mPrivate->handle != kInvalidHandle || name.empty()) return false;
  mPrivate->clearState();
  impl::qzNamedPipeAddress address;
  if (!address.assignUtf8(name)) return false;

  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A blocking connect waits for room in a full queue of the server, but
    // no longer than the send time-out.
    const timeval busyWait{kBusyWaitMs / 1000, (kBusyWaitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &busyWait, sizeof busyWait);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0) {
      const timeval none{0, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      mPrivate->handle = fd;
      mName = name;
      return true;
    }
    const int error = errno;
    ::close(fd);
    if (error != EINTR) {
      errno = error;
      return false;
    }
  }
}

void qzNamedPipe::setHandle(tHandle handle) {
  closeNamedPipe();
  mPrivate->handle = handle;
}

bool qzNamedPipe::pumpWrites() {
  Private& d = *mPrivate;
  bool moved = false;
  if (d.writeInFlight.empty() && !d.writeChannelClosed && !mWriteBuffer.empty()) {
    // The whole queue becomes one transfer; the buffers trade storage, so
    // neither is allocated again.
    d.writeInFlight.swap(mWriteBuffer);
    d.writeDone = 0;
    moved = true;
  }
  while (d.writeDone < d.writeInFlight.size()) {
    const ssize_t sent = ::send(d.handle, d.writeInFlight.data() + d.writeDone,
                                d.writeInFlight.size() - d.writeDone, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      d.writeDone += static_cast<std::size_t>(sent);
      moved = true;
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return moved;
    } else {
      d.writeChannelClosed = true;
      d.writeFailed = true;
      break;
    }
  }
  d.writeInFlight.clear();
  d.writeDone = 0;
  return moved;
}

bool qzNamedPipe::pumpReads() {
  Private& d = *mPrivate;
  bool moved = false;
  d.readWaiting = false;
  while (!d.readChannelClosed && mReadBuffer.size() < mMaxReadBufferSize) {
    int waiting = 0;
    if (::ioctl(d.handle, FIONREAD, &waiting) != 0) {
      d.readChannelClosed = true;
      return true;
    }
    // Asking for at least one byte tells an empty pipe from a closed one.
    const std::uint64_t room = mMaxReadBufferSize - mReadBuffer.size();
    const std::size_t request = static_cast<std::size_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(waiting, room)));
    const std::size_t kept = mReadBuffer.size();
    mReadBuffer.resize(kept + request);
    const ssize_t received = ::recv(d.handle, mReadBuffer.data() + kept, request, MSG_DONTWAIT);
    mReadBuffer.resize(kept + static_cast<std::size_t>(std::max<ssize_t>(received, 0)));
    if (received > 0) {
      moved = true;
    } else if (received < 0 && errno == EINTR) {
      continue;
    } else if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      d.readWaiting = true;
      return moved;
    } else {
      // End of stream, or the peer went away with bytes it never read.
      d.readChannelClosed = true;
      return true;
    }
  }
  return moved;
}

void qzNamedPipe::processNamedPipeEvents(int milliseconds, bool wait) {
  Private& d = *mPrivate;
  if (d.handle == kInvalidHandle) return;
  // Unlike an overlapped pipe, a socket reads nothing unless asked, so the
  // read side runs even while a write waits for room: two ends that both
  // write a lot would otherwise block each other.
  const bool wrote = pumpWrites();
  const bool read = pumpReads();
  const bool writing = !d.writeInFlight.empty();
  if (wrote || read || !(d.readWaiting || writing) || !mReadBuffer.empty() || milliseconds <= 0 ||
      !wait)
    return;
  pollfd ready{d.handle, static_cast<short>((d.readWaiting ? POLLIN : 0) | (writing ? POLLOUT : 0)),
               0};
  ::poll(&ready, 1, milliseconds);
}

std::uint64_t qzNamedPipe::readNamedPipeData(void* destination, std::uint64_t maxLength) {
  if (mPrivate->handle == kInvalidHandle) return 0;
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(maxLength, mReadBuffer.size()));
  if (count == 0) return 0;
  std::memcpy(destination, mReadBuffer.data(), count);
  mReadBuffer.erase(mReadBuffer.begin(), mReadBuffer.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
}

std::uint64_t qzNamedPipe::writeNamedPipeData(const void* source, std::uint64_t length) {
  if (mPrivate->handle == kInvalidHandle || mPrivate->writeChannelClosed) return 0;
  const std::uint64_t room =
      mMaxWriteBufferSize > mWriteBuffer.size() ? mMaxWriteBufferSize - mWriteBuffer.size() : 0;
  const std::size_t count = static_cast<std::size_t>(std::min(length, room));
  const char* bytes = static_cast<const char*>(source);
  mWriteBuffer.insert(mWriteBuffer.end(), bytes, bytes + count);
  return count;
}

std::uint64_t qzNamedPipe::bytesAvailable() const { return mReadBuffer.size(); }

std::uint64_t qzNamedPipe::bytesToWrite() const { return mWriteBuffer.size(); }

bool qzNamedPipe::hasPendingWrite() const {
  return !mPrivate->writeInFlight.empty() || !mWriteBuffer.empty();
}

bool qzNamedPipe::isConnected() const { return mPrivate->handle != kInvalidHandle; }

bool qzNamedPipe::isReadChannelClosed() const { return mPrivate->readChannelClosed; }

bool qzNamedPipe::isWriteChannelClosed() const { return mPrivate->writeChannelClosed; }

bool qzNamedPipe::hasWriteFailed() const { return mPrivate->writeFailed; }

qzNamedPipe::tHandle qzNamedPipe::getReadEvent() const {
  const Private& d = *mPrivate;
  return d.readWaiting && !d.readChannelClosed ? d.handle : kInvalidHandle;
}

qzNamedPipe::tHandle qzNamedPipe::getWriteEvent() const {
  return mPrivate->writeInFlight.empty() ? kInvalidHandle : mPrivate->handle;
}

bool qzNamedPipe::setMaxReadBufferSize(std::uint64_t size) {
  return resizeStorage(mReadBuffer, mMaxReadBufferSize, size);
}

bool qzNamedPipe::setMaxWriteBufferSize(std::uint64_t size) {
  return resizeStorage(mWriteBuffer, mMaxWriteBufferSize, size);
}

std::uint64_t qzNamedPipe::getMaxReadBufferSize() const { return mMaxReadBufferSize; }

std::uint64_t qzNamedPipe::getMaxWriteBufferSize() const { return mMaxWriteBufferSize; }

void qzNamedPipe::closeNamedPipe() {
  Private& d = *mPrivate;
  if (d.handle != kInvalidHandle) {
    ::close(d.handle);
    d.handle = kInvalidHandle;
  }
  mName.clear();
  mReadBuffer.clear();
  mWriteBuffer.clear();
  d.clearState();
}

} // namespace qz

#include <qzIsolatedRead/ChildReply.h>

#include "ServiceChannel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qz::isolated {

namespace {

bool writeAt(int file, const char* bytes, std::uint64_t count, std::uint64_t offset) {
  while (count > 0) {
    const ssize_t written = ::pwrite(file, bytes, count, off_t(offset));
    if (written <= 0) return false;
    bytes += written;
    count -= std::uint64_t(written);
    offset += std::uint64_t(written);
  }
  return true;
}

} // namespace

ChildReply::ChildReply(const std::string& path)
    : mFile(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
  const char header[kHeaderBytes] = {};
  if (mFile >= 0 && !writeAt(mFile, header, kHeaderBytes, 0)) {
    ::close(mFile);
    mFile = -1;
  }
}

ChildReply::ChildReply(int channel, impl::ProgressPage* progress) : mChannel(channel), mProgress(progress) {
  mProgress->fraction.store(0.0f, std::memory_order_relaxed);
}

ChildReply::~ChildReply() {
  if (mFile >= 0) ::close(mFile);
}

void ChildReply::progress(float fraction) {
  if (!(fraction >= 0.0f)) return;
  const float clamped = fraction > 1.0f ? 1.0f : fraction;
  if (mProgress) {
    // A store to memory: as often as the reader likes.
    mProgress->fraction.store(clamped, std::memory_order_relaxed);
    return;
  }
  if (mFile < 0) return;
  // The caller looks every few milliseconds: steps finer than this are not
  // worth a write each (a small file's read reports dozens).
  constexpr float kStep = 0.05f;
  if (clamped != 1.0f && clamped >= mWritten && clamped < mWritten + kStep) return;
  mWritten = clamped;
  char bytes[sizeof clamped];
  std::memcpy(bytes, &clamped, sizeof clamped);
  writeAt(mFile, bytes, sizeof bytes, 0);
}

bool ChildReply::answer(const std::string& bytes) {
  if (mAnswered) return false;
  if (mChannel >= 0) {
    if (bytes.size() > impl::kInlineAnswerBytes) return mAnswered = answerInFile(bytes);
    // The head and the answer in one message, without copying the answer.
    char head[impl::kAnswerHeadBytes] = {impl::kInline};
    const std::uint64_t length = bytes.size();
    std::memcpy(head + 1, &length, sizeof length);
    iovec parts[2] = {{head, sizeof head}, {const_cast<char*>(bytes.data()), bytes.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    ssize_t sent = -1;
    do
      sent = ::sendmsg(mChannel, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0) return false;
    // What did not fit in the socket's buffer follows.
    const std::size_t done = std::size_t(sent);
    mAnswered = done >= sizeof head
                    ? impl::sendAll(mChannel, bytes.data() + (done - sizeof head), bytes.size() - (done - sizeof head))
                    : impl::sendAll(mChannel, head + done, sizeof head - done) &&
                          impl::sendAll(mChannel, bytes.data(), bytes.size());
    return mAnswered;
  }
  if (mFile < 0 || !writeAt(mFile, bytes.data(), bytes.size(), kHeaderBytes)) return false;
  const std::uint64_t length = std::uint64_t(bytes.size()) + 1;
  char field[sizeof length];
  std::memcpy(field, &length, sizeof length);
  return mAnswered = writeAt(mFile, field, sizeof field, 4);
}

bool ChildReply::answerInFile(const std::string& bytes) {
  // A file of the worker's own for this answer alone: the caller seals it
  // before reading, so that nothing the worker leaves behind can change it.
  const int file = ::memfd_create("qzIsolatedRead answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (file < 0) return false;
  char head[impl::kAnswerHeadBytes] = {impl::kInFile};
  const std::uint64_t length = bytes.size();
  std::memcpy(head + 1, &length, sizeof length);
  const bool sent = writeAt(file, bytes.data(), bytes.size(), 0) &&
                    impl::sendWithDescriptor(mChannel, head, sizeof head, file);
  ::close(file);
  return sent;
}

void ChildReply::handedOver() {
  if (!mAfterAnswer) return;
  const std::function<void()> work = std::move(mAfterAnswer);
  mAfterAnswer = nullptr;
  work();
}

void ChildReply::finish(bool answered) { ::_exit(answered ? 0 : 1); }

} // namespace qz::isolated

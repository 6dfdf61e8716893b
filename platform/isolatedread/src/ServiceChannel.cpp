/*
 * Moves fixed-size messages, descriptors and argument lists over stream sockets, and supplies the
 * wait, clock and memory figure that go with them. A stream keeps no message boundaries, so each
 * receiver finishes a short first receive with receiveAll, and senders push the rest out through
 * sendAll. Numbers travel in the machine's own byte order, which suits processes on one machine. A
 * false result can leave part of a message consumed or sent, so the next bytes on that socket need
 * not start a message.
 */
#include "ServiceChannel.h"

#include <qzIsolatedRead/ReplyBytes.h>

#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

namespace qz::isolated::impl {

namespace {

// A request is one length-prefixed message; no read takes more arguments
// or longer ones than this.
constexpr std::uint64_t kMaxRequestBytes = std::uint64_t(1) << 20;

} // namespace

bool sendAll(int socket, const void* bytes, std::size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t sent = ::send(socket, at, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // Zero counts as failure too; going round again on it could loop without progress.
    if (sent <= 0) return false;
    at += sent;
    count -= std::size_t(sent);
  }
  return true;
}

bool receiveAll(int socket, void* bytes, std::size_t count) {
  char* at = static_cast<char*>(bytes);
  while (count > 0) {
    const ssize_t got = ::recv(socket, at, count, 0);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the other side closed, even midway; the bytes already stored are then an
    // incomplete message.
    if (got <= 0) return false;
    at += got;
    count -= std::size_t(got);
  }
  return true;
}

bool sendWithDescriptor(int socket, const void* bytes, std::size_t count, int descriptor) {
  // On a stream socket a descriptor has to ride on at least one byte of data.
  if (count == 0) return false;
  iovec part{const_cast<void*>(bytes), count};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
  ssize_t sent = -1;
  do
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  // After a partial send the descriptor has already gone with the first bytes, so the rest goes as
  // plain data; repeating sendmsg would pass it twice.
  return sent > 0 && sendAll(socket, static_cast<const char*>(bytes) + sent, count - std::size_t(sent));
}

ssize_t receiveWithDescriptors(int socket, void* bytes, std::size_t count, int flags, int& descriptor) {
  iovec part{bytes, count};
  // Room for four descriptors, so that a few unexpected ones arrive and can be closed below.
  // Zeroed, so that after a failed recvmsg the walk finds no SCM_RIGHTS header.
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = -1;
  do
    got = ::recvmsg(socket, &message, flags | MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // The header's own size is taken off first: with a 16-byte header, a cmsg_len of 24 gives (24
    // - 16) / 4 = 2 descriptors.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received = -1;
      std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      if (descriptor < 0)
        descriptor = received;
      else
        ::close(received);
    }
  }
  if ((message.msg_flags & MSG_CTRUNC) != 0 && got >= 0) {
    // Descriptors beyond the room for them were dropped: the message is
    // not what was sent.
    errno = EPROTO;
    // A descriptor kept above stays in the out parameter, so the caller has to close it on this
    // failure as well.
    return -1;
  }
  return got;
}

namespace {

constexpr std::size_t kMessageBytes = 10;

} // namespace

bool sendMessage(int socket, const ServiceMessage& message, int descriptor) {
  // Packed by hand, without the struct's padding: kind at byte 0, end at 1, worker at 2 to 5,
  // value at 6 to 9.
  char bytes[kMessageBytes] = {char(message.kind), char(message.end)};
  std::memcpy(bytes + 2, &message.worker, 4);
  std::memcpy(bytes + 6, &message.value, 4);
  return descriptor >= 0 ? sendWithDescriptor(socket, bytes, sizeof bytes, descriptor)
                         : sendAll(socket, bytes, sizeof bytes);
}

bool receiveMessage(int socket, ServiceMessage& message, int& descriptor) {
  // Has to be -1 before the receive: with any other value the arriving descriptor would be closed
  // as a surplus one.
  descriptor = -1;
  unsigned char bytes[kMessageBytes];
  const ssize_t got = receiveWithDescriptors(socket, bytes, sizeof bytes, 0, descriptor);
  // A first receive of 4 bytes leaves 6 for receiveAll; a full one leaves 0, which succeeds at
  // once. The end byte is checked before it becomes an End.
  if (got <= 0 || !receiveAll(socket, bytes + got, sizeof bytes - std::size_t(got)) ||
      bytes[1] > std::uint8_t(End::NoWorker)) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    return false;
  }
  message.kind = ServiceMessage::Kind(bytes[0]);
  message.end = End(bytes[1]);
  std::memcpy(&message.worker, bytes + 2, 4);
  std::memcpy(&message.value, bytes + 6, 4);
  return true;
}

bool sendRequest(int socket, const std::vector<std::string>& arguments) {
  ReplyWriter body;
  std::uint64_t bytes = 2 * sizeof(std::uint64_t);
  for (const std::string& argument : arguments) bytes += sizeof(std::uint64_t) + argument.size();
  body.reserve(bytes);
  // Holds the place of the length, which is filled in once the body is complete.
  body.value(std::uint64_t(0));
  body.value(std::uint64_t(arguments.size()));
  for (const std::string& argument : arguments) body.text(argument);
  // The length does not count its own 8 bytes.
  const std::uint64_t length = body.bytes().size() - sizeof length;
  if (length > kMaxRequestBytes) return false;
  std::memcpy(body.bytes().data(), &length, sizeof length);
  return sendAll(socket, body.bytes().data(), body.bytes().size());
}

bool receiveRequest(int socket, std::vector<std::string>& arguments) {
  // Taken in one receive as a rule: a request is sent in one piece and no
  // other follows until it is answered. One buffer serves all the worker's
  // requests.
  static const std::unique_ptr<char[]> sBody(new char[kMaxRequestBytes]);
  std::uint64_t length = 0;
  iovec parts[2] = {{&length, sizeof length}, {sBody.get(), std::size_t(kMaxRequestBytes)}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 2;
  ssize_t got = -1;
  do
    got = ::recvmsg(socket, &message, 0);
  while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  // The length fills first. If 5 bytes came, head is 5, 3 are still to be received and taken is 0;
  // if 27 came, head is 8 and taken is 19.
  const std::size_t head = std::min(std::size_t(got), sizeof length);
  if (!receiveAll(socket, reinterpret_cast<char*>(&length) + head, sizeof length - head) ||
      length > kMaxRequestBytes)
    return false;
  // More than the request is not what a caller sends.
  const std::size_t taken = std::size_t(got) - head;
  if (taken > length || !receiveAll(socket, sBody.get() + taken, std::size_t(length) - taken)) return false;
  ReplyReader in(std::string_view(sBody.get(), std::size_t(length)));
  std::uint64_t count = 0;
  // The count comes from the message, so it is checked against the body before it sizes the
  // vector.
  if (!in.value(count) || !in.holds(count, 8)) return false;
  arguments.resize(count);
  for (std::string& argument : arguments)
    if (!in.text(argument)) return false;
  // Bytes left over after the last argument make the request invalid.
  return in.atEnd();
}

int pollSoon(pollfd* events, unsigned count, int timeoutMs) {
  // On a single processor the look only keeps the other side from running
  // (measured: 200 us a read instead of 13).
  cpu_set_t processors;
  CPU_ZERO(&processors);
  // If the affinity cannot be read, it sleeps at once, as on one processor.
  if (::sched_getaffinity(0, sizeof processors, &processors) != 0 || CPU_COUNT(&processors) < 2)
    return ::poll(events, count, timeoutMs);
  constexpr std::int64_t kLookNanoseconds = 100000;
  const std::int64_t until = monotonicNanoseconds() + kLookNanoseconds;
  do {
    const int ready = ::poll(events, count, 0);
    // Errors end the look as well as events.
    if (ready != 0) return ready;
  } while (monotonicNanoseconds() < until);
  // The full timeout starts only here, after the look, so the whole wait can exceed timeoutMs by
  // about 100 microseconds.
  return ::poll(events, count, timeoutMs);
}

std::int64_t monotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
  // 2000000005.
  return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::uint64_t privateBytes(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::uint64_t bytes = 0;
  // The file gives kilobytes: RssAnon of 200 kB and VmSwap of 100 kB add up to 307200 bytes.
  // strtoull skips the blanks after the colon and stops at the unit. If the file did not open, the
  // loop never runs.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("RssAnon:", 0) == 0 || line.rfind("VmSwap:", 0) == 0)
      bytes += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10) * 1024;
  return bytes;
}

} // namespace qz::isolated::impl

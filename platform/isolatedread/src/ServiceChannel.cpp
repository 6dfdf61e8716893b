#include "ServiceChannel.h"

#include <qzIsolatedRead/ReplyBytes.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace qz::isolated::impl {

namespace {

// A request is one length-prefixed message; no read takes more arguments
// or longer ones than this.
constexpr std::uint64_t kMaxRequestBytes = std::uint64_t(1) << 20;

// A message of a request's length with room for one descriptor beside it.
struct LengthMessage {
  explicit LengthMessage(std::uint64_t& length) : part{&length, sizeof length} {
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  LengthMessage(const LengthMessage&) = delete;
  LengthMessage& operator=(const LengthMessage&) = delete;

  iovec part;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
};

} // namespace

bool sendAll(int socket, const void* bytes, std::size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t sent = ::send(socket, at, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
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
    if (got <= 0) return false;
    at += got;
    count -= std::size_t(got);
  }
  return true;
}

bool sendRequest(int socket, const Limits& limits, const std::vector<std::string>& arguments, int reply) {
  ReplyWriter body;
  body.value(std::int64_t(limits.time.count()));
  body.value(limits.memoryBytes);
  body.value(std::uint64_t(arguments.size()));
  for (const std::string& argument : arguments) body.text(argument);
  std::uint64_t length = body.bytes().size();
  if (length > kMaxRequestBytes) return false;
  // The descriptor rides on the length's first byte.
  LengthMessage sending(length);
  msghdr& message = sending.message;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &reply, sizeof(int));
  ssize_t sent = -1;
  do
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  if (sent <= 0) return false;
  return sendAll(socket, reinterpret_cast<const char*>(&length) + sent, sizeof length - std::size_t(sent)) &&
         sendAll(socket, body.bytes().data(), body.bytes().size());
}

namespace {

// The request's length and the descriptor that comes with its first byte.
bool receiveLength(int socket, std::uint64_t& length, int& reply) {
  LengthMessage receiving(length);
  msghdr& message = receiving.message;
  ssize_t got = -1;
  do
    got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
        header->cmsg_len == CMSG_LEN(sizeof(int)) && reply < 0)
      std::memcpy(&reply, CMSG_DATA(header), sizeof(int));
  return got > 0 && reply >= 0 && (message.msg_flags & MSG_CTRUNC) == 0 &&
         receiveAll(socket, reinterpret_cast<char*>(&length) + got, sizeof length - std::size_t(got));
}

bool receiveBody(int socket, std::uint64_t length, Limits& limits, std::vector<std::string>& arguments) {
  if (length > kMaxRequestBytes) return false;
  std::string bytes(length, '\0');
  if (!receiveAll(socket, bytes.data(), bytes.size())) return false;
  ReplyReader in(bytes);
  std::int64_t time = 0;
  std::uint64_t count = 0;
  if (!in.value(time) || !in.value(limits.memoryBytes) || !in.value(count) || !in.holds(count, 8)) return false;
  limits.time = std::chrono::milliseconds(time);
  arguments.resize(count);
  for (std::string& argument : arguments)
    if (!in.text(argument)) return false;
  return in.atEnd();
}

} // namespace

bool receiveRequest(int socket, Limits& limits, std::vector<std::string>& arguments, int& reply) {
  reply = -1;
  std::uint64_t length = 0;
  if (receiveLength(socket, length, reply) && receiveBody(socket, length, limits, arguments)) return true;
  if (reply >= 0) ::close(reply);
  reply = -1;
  return false;
}

bool sendStatus(int socket, const Status& status) {
  const char bytes[5] = {char(status.end), char(status.value), char(status.value >> 8), char(status.value >> 16),
                         char(status.value >> 24)};
  return sendAll(socket, bytes, sizeof bytes);
}

bool receiveStatus(int socket, Status& status) {
  unsigned char bytes[5];
  if (!receiveAll(socket, bytes, sizeof bytes) || bytes[0] > std::uint8_t(End::NoWorker)) return false;
  status.end = End(bytes[0]);
  status.value = std::int32_t(std::uint32_t(bytes[1]) | std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]) << 16 |
                              std::uint32_t(bytes[4]) << 24);
  return true;
}

std::uint64_t privateBytes(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::uint64_t bytes = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("RssAnon:", 0) == 0 || line.rfind("VmSwap:", 0) == 0)
      bytes += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10) * 1024;
  return bytes;
}

} // namespace qz::isolated::impl

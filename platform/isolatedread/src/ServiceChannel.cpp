#include "ServiceChannel.h"

#include <qzIsolatedRead/ReplyBytes.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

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

bool sendRequest(int socket, const Limits& limits, const std::vector<std::string>& arguments) {
  ReplyWriter body;
  body.value(std::int64_t(limits.time.count()));
  body.value(limits.memoryBytes);
  body.value(std::uint64_t(arguments.size()));
  for (const std::string& argument : arguments) body.text(argument);
  const std::uint64_t length = body.bytes().size();
  return length <= kMaxRequestBytes && sendAll(socket, &length, sizeof length) &&
         sendAll(socket, body.bytes().data(), body.bytes().size());
}

bool receiveRequest(int socket, Limits& limits, std::vector<std::string>& arguments) {
  std::uint64_t length = 0;
  if (!receiveAll(socket, &length, sizeof length) || length > kMaxRequestBytes) return false;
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

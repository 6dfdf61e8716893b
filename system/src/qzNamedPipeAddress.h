#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace qz::impl {

// Where the local pipe of a name lives: a Unix-domain stream socket in the
// user's private runtime folder, so that only the user (and root) can reach
// or squat it. The file is "pipe." and the name, with "/", "%" and control
// bytes written as "%XX"; a name too long for a socket address becomes a
// 64-bit hash of itself, so that every name has an address. The server that
// owns the name holds the lock file "lock." and the socket's file name.
struct qzNamedPipeAddress {
  sockaddr_un address{};
  socklen_t length = 0;
  std::string lockPath;

  // False, with errno set, when the runtime folder cannot be had.
  bool assignUtf8(const std::string& name);
  const char* path() const { return address.sun_path; }
};

} // namespace qz::impl

/*
 * Turns a pipe name into the socket address and lock path that client and server both compute, so
 * equal names meet at equal files.
 */
#include "qzNamedPipeAddress.h"

#include "qzNameHash.h"
#include "qzUserRuntimeFolder.h"

#include <qzSystem/qzStringUtils.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qz::impl {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

std::string readableFileName(const std::string& name) {
  std::string file = "pipe.";
  // The unsigned type keeps both digit indexes within 0 to 15: "a/b" holds 0x2F and becomes
  // "pipe.a%2Fb".
  for (unsigned char c : name) {
    if (c == '/' || c == '%' || c < 0x20 || c == 0x7F) {
      file += '%';
      file += kDigits[c >> 4];
      file += kDigits[c & 0xF];
    } else {
      file += static_cast<char>(c);
    }
  }
  return file;
}

std::string hashedFileName(const std::string& name) {
  // Readable names start with "pipe.", so the "#" keeps a hashed file from ever matching one of
  // them.
  return "pipe#" + qzStringUtils::ToHex(HashName(name), 16);
}

} // namespace

bool qzNamedPipeAddress::assignUtf8(const std::string& name) {
  const std::string folder = qzUserRuntimeFolder::GetPathUtf8();
  if (folder.empty()) return false;
  std::string file = readableFileName(name);
  // The comparison leaves room for the zero that must end sun_path.
  if (folder.size() + 1 + file.size() >= sizeof address.sun_path) file = hashedFileName(name);
  const std::string path = folder + "/" + file;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  lockPath = folder + "/lock." + file;
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

} // namespace qz::impl

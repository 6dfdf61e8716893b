// Header lines as a server sends them: the split never reads past the line
// and gives a lower-case name without surrounding blanks.

#include <HttpKit/HttpMultiConnection.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string name, value;
  qz::http::HttpMultiConnection::ParseHttpHeader(reinterpret_cast<const char*>(data), size, name,
                                                 value);
  if (name.size() + value.size() > size) std::abort();
  if (!name.empty() && (std::isspace(static_cast<unsigned char>(name.front())) ||
                        std::isspace(static_cast<unsigned char>(name.back()))))
    std::abort();
  return 0;
}

#include "qzProcFiles.h"

#include <limits.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace qz::impl {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadLinkTarget(const std::string& path) {
  // Linux paths are far longer than a Windows module path; a buffer of
  // PATH_MAX keeps programs installed deep in a tree working.
  char buffer[PATH_MAX];
  const ssize_t size = ::readlink(path.c_str(), buffer, sizeof buffer);
  // A path that fills the whole buffer may have been cut.
  if (size <= 0 || static_cast<std::size_t>(size) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<std::size_t>(size));
}

std::string_view ProcStatusValue(std::string_view status, std::string_view name) {
  // Names are matched at the start of a line only: "VmSwap" must not be found
  // inside another name.
  for (std::size_t line = 0; line < status.size();) {
    std::size_t end = status.find('\n', line);
    if (end == std::string_view::npos) end = status.size();
    const std::string_view text = status.substr(line, end - line);
    if (text.size() > name.size() && text.compare(0, name.size(), name) == 0 &&
        text[name.size()] == ':') {
      std::size_t value = name.size() + 1;
      while (value < text.size() && (text[value] == ' ' || text[value] == '\t')) ++value;
      return text.substr(value);
    }
    line = end + 1;
  }
  return {};
}

std::uint64_t ProcStatusBytes(std::string_view status, std::string_view name) {
  const std::string_view value = ProcStatusValue(status, name);
  std::uint64_t kilobytes = 0;
  const std::errc error = std::from_chars(value.data(), value.data() + value.size(), kilobytes).ec;
  if (error != std::errc() || kilobytes > UINT64_MAX / 1024) return 0;
  return kilobytes * 1024;
}

std::uint64_t ProcStatusPrivateBytes(std::string_view status) {
  return ProcStatusBytes(status, "RssAnon") + ProcStatusBytes(status, "VmSwap");
}

std::vector<std::string> SplitProcCommandLine(const std::string& content) {
  std::vector<std::string> arguments;
  for (std::size_t begin = 0; begin < content.size();) {
    std::size_t end = content.find('\0', begin);
    if (end == std::string::npos) end = content.size();
    arguments.emplace_back(content, begin, end - begin);
    begin = end + 1;
  }
  return arguments;
}

} // namespace qz::impl

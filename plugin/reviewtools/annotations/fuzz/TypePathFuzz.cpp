// Annotation type names come from the build's database: any bytes must
// split into non-empty components, a backslash before a slash keeping the
// slash inside its component and nothing else holding a slash.
#include <LumerisPlugin/AnnotationTypeSelector.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string name(reinterpret_cast<const char*>(data), size);
  const auto parts = kv::client::AnnotationTypeSelector::SplitTypePath(name);
  if (name == "n/a") {
    if (parts.size() != 1 || parts.front() != name) std::abort();
    return 0;
  }
  std::string slashless;
  for (char c : name)
    if (c != '/') slashless += c;
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty() || part.front() == '/' || part.back() == '/') std::abort();
    // Only the last part may end with a backslash: any other would have
    // taken the next part in.
    if (i + 1 < parts.size() && part.back() == '\\') std::abort();
    for (std::size_t at = part.find('/'); at != std::string::npos; at = part.find('/', at + 1))
      if (at == 0 || part[at - 1] != '\\') std::abort();
    for (char c : part)
      if (c != '/') joined += c;
  }
  // Only slashes are dropped or put back.
  if (joined != slashless) std::abort();
  return 0;
}

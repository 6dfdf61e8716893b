// An EXPRESS schema from the fuzzer's bytes, loaded as the library loads its
// schema file, then asked for the attribute lists of simple and complex
// instances named by words of the input: whatever the bytes, loads and
// queries end with an answer, within the reader's bounds. The file lives in
// memory (memfd), so that runs do not touch the disk.
#include <qzMeshDrivers/ExpressSchema.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// Distinct words of the text, at most `most`: the candidates for entity names.
std::vector<std::string> words(const std::string& text, std::size_t most) {
  std::set<std::string> seen;
  std::vector<std::string> found;
  for (std::size_t at = 0; at < text.size() && found.size() < most;) {
    if (!(std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    std::string word = text.substr(at, end - at);
    if (seen.insert(word).second) found.push_back(std::move(word));
    at = end;
  }
  return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = ::memfd_create("qzexpressfuzz", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  qz::express::ExpressSchema schema;
  schema.loadSchema(path);
  const std::vector<std::string> names = words(std::string(reinterpret_cast<const char*>(data), size), 24);
  qz::express::ExpressSchema::tAttributeMap attributes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    schema.getAttributeList({names[i]}, attributes);
    if (i + 1 < names.size()) schema.getAttributeList({names[i], names[i + 1]}, attributes);
  }
  schema.getAttributeList(names, attributes);
  return 0;
}

/*
 * Converts variant maps and lists to JSON text and back. All writing goes through Write, which
 * drives a JsonStreamer onto a device; the text overloads wrap the caller's string in a device and
 * the stream operators wrap the stream. Reading parses the text into a tree of nodes, which
 * JsonValueToVariant and ParseJsonNode walk by calling each other. The finished container is
 * swapped out only after the whole tree has converted, so a failure at any depth leaves the
 * caller's container empty instead of half filled.
 */
#include <JsonKit/Json2Variant.h>

#include "JsonParsedText.h"
#include "JsonParser.h"

#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <fstream>
#include <ostream>
#include <sys/stat.h>
#include <type_traits>
#include <vector>

namespace qz::json {

namespace {

// Chooses the outermost bracket by overload, so that Write can open the document for either
// container.
LevelType levelOf(const qzVariant::qzVariantMapImpl&) { return LEVEL_OBJECT; }
LevelType levelOf(const qzVariant::qzVariantListImpl&) { return LEVEL_ARRAY; }

} // namespace

// --- Writing --------------------------------------------------------------

template <class Container>
bool Json2Variant::Write(const Container& container, qzIoDevice* device, bool pretty) {
  JsonStreamer writer(device, pretty);
  // Also fails for a null device, so the steps below can rely on having one.
  if (!writer.begin(levelOf(container))) return false;
  if constexpr (std::is_same_v<Container, qzVariant::qzVariantMapImpl>)
    JsonStreamer::StreamVariantMap(writer, container);
  else
    JsonStreamer::StreamVariantList(writer, container);
  // end also reports a device that failed on the way.
  const bool ended = writer.end();
  return ended && writer.isStreamOk();
}

bool Json2Variant::Convert(const qzVariant::qzVariantMapImpl& map, qzIoDevice* device,
                           bool pretty) {
  return Write(map, device, pretty);
}

bool Json2Variant::Convert(const qzVariant::qzVariantListImpl& list, qzIoDevice* device,
                           bool pretty) {
  return Write(list, device, pretty);
}

bool Json2Variant::Convert(const qzVariant::qzVariantMapImpl& map, std::string& text, bool pretty) {
  text.clear();
  qzIoDeviceByteContainer<std::string> device(text);
  if (Write(map, &device, pretty)) return true;
  // The device writes into text itself, so a write that fails midway leaves the beginning of a
  // document there.
  text.clear();
  return false;
}

bool Json2Variant::Convert(const qzVariant::qzVariantListImpl& list, std::string& text,
                           bool pretty) {
  text.clear();
  qzIoDeviceByteContainer<std::string> device(text);
  if (Write(list, &device, pretty)) return true;
  text.clear();
  return false;
}

// --- Reading --------------------------------------------------------------

bool Json2Variant::Convert(const char* text, std::uint64_t length, qzVariant& value) {
  value.clear();
  if (length == 0) return true;
  JsonParsedText parsed;
  // The conversion runs while parsed is still in scope, since the tree it walks comes from there.
  return parsed.parse(text, length) == PARSE_OK && JsonValueToVariant(parsed.getRoot(), value);
}

bool Json2Variant::Convert(const char* text, std::uint64_t length,
                           qzVariant::qzVariantMapImpl& map) {
  map.clear();
  if (length == 0) return true;
  qzVariant value;
  // An array, a number or null at the top is valid JSON but no map. It fails here, with map still
  // empty from the clear above.
  if (!Convert(text, length, value) || value.getType() != qzVariant::MAP) return false;
  // The swap hands over the whole tree without copying it.
  map.swap(value.editMap());
  return true;
}

bool Json2Variant::Convert(const char* text, std::uint64_t length,
                           qzVariant::qzVariantListImpl& list) {
  list.clear();
  if (length == 0) return true;
  qzVariant value;
  if (!Convert(text, length, value) || value.getType() != qzVariant::LIST) return false;
  list.swap(value.editList());
  return true;
}

bool Json2Variant::JsonValueToVariant(const JsonValue& value, qzVariant& variant) {
  switch (value.getTag()) {
  case VALUE_NUMBER:
  case VALUE_INTEGER: {
    std::int64_t integer;
    // The value decides, not the tag: 9007199254740993 (2^53 + 1) stays exact as an integer, while
    // a double would round it to 9007199254740992. The variable integer may be read only when the
    // call returns true.
    if (JsonNumberAsInteger(value, integer))
      variant = integer;
    else
      variant = value.getNumber();
    return true;
  }
  case VALUE_STRING:
    variant = value.getString();
    return true;
  case VALUE_BOOL:
    variant = value.getBool();
    return true;
  case VALUE_NULL:
    variant.clear();
    return true;
  case VALUE_ARRAY: {
    const JsonNode* first = value.getPointer<const JsonNode>();
    variant.setType(qzVariant::LIST);
    qzVariant::qzVariantListImpl& list = variant.editList();
    // Counting the nodes first allows one resize, so the loop converts straight into the slots and
    // no element moves while it is being filled.
    list.resize(JsonCountNodes(first));
    std::size_t index = 0;
    for (const JsonNode* node = first; node; node = node->next) {
      if (!JsonValueToVariant(node->value, list[index++])) {
        variant.clear();
        return false;
      }
    }
    return true;
  }
  case VALUE_OBJECT:
    variant.setType(qzVariant::MAP);
    if (!ParseJsonNode(value.getPointer<const JsonNode>(), variant.editMap())) {
      variant.clear();
      return false;
    }
    return true;
  default:
    return false;
  }
}

bool Json2Variant::ParseJsonNode(const JsonNode* first, qzVariant::qzVariantMapImpl& map) {
  map.clear();
  for (const JsonNode* node = first; node; node = node->next) {
    // Insert leaves an existing entry alone and reports it, which is how a repeated key is found:
    // {"a":1,"a":2} fails at the second a. The value is then converted in place. On failure the
    // entries made so far stay in map, and JsonValueToVariant clears them.
    auto [entry, inserted] = map.insert({node->key, qzVariant()});
    if (!inserted || !JsonValueToVariant(node->value, entry->second)) return false;
  }
  return true;
}

bool Json2Variant::LoadFromFile(const std::string& pathUtf8, qzVariant::qzVariantMapImpl& map) {
  // On this platform the local 8-bit code page is UTF-8: the path is used as
  // it is.
  struct stat info;
  // Directories are excluded explicitly, because on Linux opening one for reading can succeed and
  // only the reads fail.
  if (::stat(pathUtf8.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  std::ifstream file(pathUtf8, std::ios::binary);
  if (!file.is_open()) return false;
  // Cleared only now: the returns above must leave the map untouched, while a failure from here on
  // must leave it empty.
  map.clear();
  // Read to the end rather than trusting a size: the file may grow or be a
  // pipe.
  std::vector<char> bytes;
  char chunk[1 << 16];
  // The last read usually comes up short and sets the fail bit, yet its bytes count. For 70000
  // bytes the first read brings 65536, the second fails with a gcount of 4464 and is still
  // appended, and the third brings 0 and ends the loop.
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0)
    bytes.insert(bytes.end(), chunk, chunk + file.gcount());
  if (file.bad()) return false;
  if (bytes.empty()) return true;
  return Convert(bytes.data(), bytes.size(), map);
}

} // namespace qz::json

namespace qz {

// The operators write as the device form of Convert does, onto the stream.
std::ostream& operator<<(std::ostream& stream, const qzVariant::qzVariantListImpl& list) {
  qzIoDeviceStdStreamProxy device(nullptr, &stream);
  // An operator has to return its stream, so the result of Convert is not passed on; the caller
  // sees only the state of the stream.
  json::Json2Variant::Convert(list, &device, false);
  return stream;
}

std::ostream& operator<<(std::ostream& stream, const qzVariant::qzVariantMapImpl& map) {
  qzIoDeviceStdStreamProxy device(nullptr, &stream);
  json::Json2Variant::Convert(map, &device, false);
  return stream;
}

} // namespace qz

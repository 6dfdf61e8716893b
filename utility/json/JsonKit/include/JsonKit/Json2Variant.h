#pragma once

#include <JsonKit/JsonKitExport.h>
#include <JsonKit/JsonStreamer.h>

#include <qzSystem/qzVariant.h>

#include <cstdint>
#include <string>

namespace qz {
class qzIoDevice;
}

namespace qz::json {

struct JsonValue;
struct JsonNode;

/// JSON text to and from variant maps and lists: the system's way to write
/// and read request bodies, documents, settings and description files.
///
/// Writing uses JsonStreamer (its layouts, escaping and number forms).
/// Reading accepts what the system's parser accepts; numbers that are whole
/// and fit 64 bits become INTEGER (exactly, also beyond 2^53), other numbers
/// REAL; null becomes UNKNOWN; a key given twice fails the whole read.
///
/// Every operation returns true on success. A failed read leaves the out
/// container empty, a failed write to text leaves the text empty. Stateless
/// and reentrant; nothing is logged.
class JSONKIT_EXPORT Json2Variant {
public:
  Json2Variant() = default;
  Json2Variant& operator=(const Json2Variant&) { return *this; }
  Json2Variant& operator=(Json2Variant&&) noexcept { return *this; }

  static bool Convert(const qzVariant::qzVariantMapImpl& map, std::string& text, bool pretty);
  /// False also when the device is bad after the last byte.
  static bool Convert(const qzVariant::qzVariantMapImpl& map, qzIoDevice* device, bool pretty);
  static bool Convert(const qzVariant::qzVariantListImpl& list, std::string& text, bool pretty);
  static bool Convert(const qzVariant::qzVariantListImpl& list, qzIoDevice* device, bool pretty);

  /// The text must hold an object; an empty text gives an empty map.
  static bool Convert(const char* text, std::uint64_t length, qzVariant::qzVariantMapImpl& map);
  /// The text must hold an array; an empty text gives an empty list.
  static bool Convert(const char* text, std::uint64_t length, qzVariant::qzVariantListImpl& list);

  /// A whole file holding an object (no byte-order mark). A file that cannot
  /// be opened leaves the map untouched; an empty file gives an empty map.
  static bool LoadFromFile(const std::string& pathUtf8, qzVariant::qzVariantMapImpl& map);

private:
  JSONKIT_NO_EXPORT static bool Convert(const char* text, std::uint64_t length, qzVariant& value);
  JSONKIT_NO_EXPORT static bool JsonValueToVariant(const JsonValue& value, qzVariant& variant);
  JSONKIT_NO_EXPORT static bool ParseJsonNode(const JsonNode* first,
                                              qzVariant::qzVariantMapImpl& map);
  template <class Container>
  JSONKIT_NO_EXPORT static bool Write(const Container& container, qzIoDevice* device, bool pretty);
};

} // namespace qz::json

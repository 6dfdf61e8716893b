#pragma once

#include <JsonQtKit/JsonQtKitExport.h>

#include <QByteArray>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <string>

namespace qz::json {

struct JsonValue;
struct JsonNode;

/// JSON text to and from QVariantMap and QVariantList, in the text format of
/// JsonStreamer (written through JsonQtStreamer). Reading: whole numbers that
/// fit 64 bits become LongLong (exactly, also beyond 2^53), other numbers
/// Double, strings and keys are decoded from UTF-8 by Qt, null is an invalid
/// QVariant, a key given twice fails the read. Byte arrays written as Base64
/// read back as strings.
///
/// Every operation returns true on success. A failed read leaves the out
/// container empty; a failed write leaves a std::string empty. Stateless and
/// reentrant; nothing is logged.
class JSONQTKIT_EXPORT Json2Qt {
public:
  Json2Qt() = default;
  Json2Qt& operator=(const Json2Qt&) { return *this; }
  Json2Qt& operator=(Json2Qt&&) noexcept { return *this; }

  static bool Convert(const QVariantMap& map, QByteArray& text, bool pretty);
  static bool Convert(const QVariantMap& map, std::string& text, bool pretty);
  static bool Convert(const QVariantList& list, QByteArray& text, bool pretty);
  static bool Convert(const QVariantList& list, std::string& text, bool pretty);

  /// The text must hold an object; an empty text gives an empty map.
  static bool Convert(const char* text, std::uint64_t length, QVariantMap& map);
  /// The text must hold an array; an empty text gives an empty list.
  static bool Convert(const char* text, std::uint64_t length, QVariantList& list);

private:
  JSONQTKIT_NO_EXPORT static bool Convert(const char* text, std::uint64_t length, QVariant& value);
  JSONQTKIT_NO_EXPORT static bool JsonValueToVariant(const JsonValue& value, QVariant& variant);
  JSONQTKIT_NO_EXPORT static bool ParseJsonNode(const JsonNode* first, QVariantMap& map);
  template <class Container>
  JSONQTKIT_NO_EXPORT static bool Write(const Container& container, QByteArray& text, bool pretty);
  template <class Container>
  JSONQTKIT_NO_EXPORT static bool WriteText(const Container& container, std::string& text,
                                            bool pretty);
};

} // namespace qz::json

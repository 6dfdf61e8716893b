/*
 * Turns Qt maps and lists into JSON text and back. Writing runs a JsonQtStreamer over a device
 * that fills the byte array; the std::string forms go through a temporary byte array. Reading
 * parses the whole text into a node tree, which JsonValueToVariant and ParseJsonNode, calling each
 * other for nested objects, rebuild as one QVariant. The map and list readers accept that variant
 * only if its root has their type.
 */
#include <JsonQtKit/Json2Qt.h>
#include <JsonQtKit/JsonQtStreamer.h>

#include "JsonParsedText.h"
#include "JsonParser.h"

#include <qzSystem/qzIoDeviceByteContainer.h>

#include <type_traits>

namespace qz::json {

// --- Writing --------------------------------------------------------------

template <class Container>
bool Json2Qt::Write(const Container& container, QByteArray& text, bool pretty) {
  text.clear();
  qzIoDeviceByteContainer<QByteArray> device(text);
  JsonQtStreamer writer(&device, pretty);
  constexpr bool isMap = std::is_same_v<Container, QVariantMap>;
  if (!writer.begin(isMap ? LEVEL_OBJECT : LEVEL_ARRAY)) return false;
  if constexpr (isMap)
    JsonQtStreamer::StreamVariantMap(writer, container);
  else
    JsonQtStreamer::StreamVariantList(writer, container);
  // end also reports a container that could not grow.
  const bool ended = writer.end();
  // Two separate conditions: the closing call must succeed, and no value on the way may have set
  // the error flag, as one that Qt cannot turn into a string does.
  return ended && writer.isStreamOk();
}

template <class Container>
bool Json2Qt::WriteText(const Container& container, std::string& text, bool pretty) {
  text.clear();
  QByteArray bytes;
  // The text goes into `bytes` first, so whatever a failed write has already produced is dropped
  // and `text` stays empty.
  if (!Write(container, bytes, pretty)) return false;
  text.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

bool Json2Qt::Convert(const QVariantMap& map, QByteArray& text, bool pretty) {
  return Write(map, text, pretty);
}

bool Json2Qt::Convert(const QVariantMap& map, std::string& text, bool pretty) {
  return WriteText(map, text, pretty);
}

bool Json2Qt::Convert(const QVariantList& list, QByteArray& text, bool pretty) {
  return Write(list, text, pretty);
}

bool Json2Qt::Convert(const QVariantList& list, std::string& text, bool pretty) {
  return WriteText(list, text, pretty);
}

// --- Reading --------------------------------------------------------------

bool Json2Qt::Convert(const char* text, std::uint64_t length, QVariant& value) {
  value.clear();
  if (length == 0) return true;
  JsonParsedText parsed;
  // The variant is built while `parsed` still exists, since the nodes are reached through it.
  return parsed.parse(text, length) == PARSE_OK && JsonValueToVariant(parsed.getRoot(), value);
}

bool Json2Qt::Convert(const char* text, std::uint64_t length, QVariantMap& map) {
  map.clear();
  // Needed before the type check below: the QVariant overload answers an empty text with true and
  // an invalid variant, which is not a map.
  if (length == 0) return true;
  QVariant value;
  // The text [1] parses well but gives a QVariantList, so the read fails here with `map` still
  // empty.
  if (!Convert(text, length, value) || value.userType() != QMetaType::QVariantMap) return false;
  map = value.toMap();
  return true;
}

bool Json2Qt::Convert(const char* text, std::uint64_t length, QVariantList& list) {
  list.clear();
  if (length == 0) return true;
  QVariant value;
  if (!Convert(text, length, value) || value.userType() != QMetaType::QVariantList) return false;
  list = value.toList();
  return true;
}

bool Json2Qt::JsonValueToVariant(const JsonValue& value, QVariant& variant) {
  switch (value.getTag()) {
  case VALUE_NUMBER:
  case VALUE_INTEGER: {
    std::int64_t integer;
    // Tried for both number tags, so the value decides the Qt type and not the tag: 5 becomes
    // LongLong 5, 0.5 becomes Double 0.5.
    if (JsonNumberAsInteger(value, integer))
      variant = QVariant(static_cast<qlonglong>(integer));
    else
      variant = QVariant(value.getNumber());
    return true;
  }
  case VALUE_STRING:
    variant = QVariant(QString::fromUtf8(value.getString()));
    return true;
  case VALUE_BOOL:
    variant = QVariant(value.getBool());
    return true;
  case VALUE_NULL:
    // Null counts as success, so [null] gives a list with one invalid element.
    variant.clear();
    return true;
  case VALUE_ARRAY: {
    QVariantList list;
    const JsonNode* first = value.getPointer<const JsonNode>();
    list.reserve(static_cast<int>(JsonCountNodes(first)));
    for (const JsonNode* node = first; node; node = node->next) {
      QVariant element;
      // A failure at any depth ends the whole read; the partly filled local list is dropped and
      // `variant` is not assigned.
      if (!JsonValueToVariant(node->value, element)) return false;
      list.append(std::move(element));
    }
    variant = QVariant(std::move(list));
    return true;
  }
  case VALUE_OBJECT: {
    QVariantMap map;
    if (!ParseJsonNode(value.getPointer<const JsonNode>(), map)) return false;
    variant = QVariant(std::move(map));
    return true;
  }
  default:
    return false;
  }
}

bool Json2Qt::ParseJsonNode(const JsonNode* first, QVariantMap& map) {
  map.clear();
  for (const JsonNode* node = first; node; node = node->next) {
    QVariant value;
    if (!JsonValueToVariant(node->value, value)) return false;
    const QString key = QString::fromUtf8(node->key);
    // Compared after decoding, as the map would store it. For {"a":1,"a":2} the second "a" is
    // found here and the read fails instead of replacing 1 by 2. The entries gathered so far are
    // discarded by the caller.
    if (map.contains(key)) return false;
    map.insert(key, value);
  }
  return true;
}

} // namespace qz::json

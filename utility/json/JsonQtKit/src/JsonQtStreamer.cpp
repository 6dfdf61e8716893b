/*
 * Writes Qt values as JSON members and elements on top of JsonStreamer. fieldVariant and
 * arrayVariant both end in writeQtValue, where a null name means an array element, and which picks
 * the output by meta type. Nested containers pass through StreamVariantMap and StreamVariantList,
 * which call the two variant writers again, so the recursion follows the nesting of the data.
 * Numbers and Base64 are raw output and must follow a successful startField or startArrayElement.
 */
#include <JsonQtKit/JsonQtStreamer.h>

#include "JsonNumberText.h"
#include "JsonTextEscape.h"

#include <qzSystem/qzIoDeviceByteContainer.h>

#include <QStringList>

#include <cstring>
#include <type_traits>
#include <vector>

namespace qz::json {

namespace {

/// Integers in decimal; reals exactly (NaN and infinities as null).
template <class Number> void writeNumber(JsonStreamer& writer, Number value) {
  // The formatter fills this buffer and its result is the length to write. No separator is added
  // here, so the caller must have started the member or element.
  char text[kNumberTextCapacity];
  if constexpr (std::is_floating_point_v<Number>)
    writer.writeRawData(text, FormatJsonReal(value, text));
  else
    writer.writeRawData(text, FormatJsonInteger(value, text));
}

} // namespace

JsonQtStreamer::JsonQtStreamer(qzIoDevice* device, bool pretty) : JsonStreamer(device, pretty) {}

// --- Numbers and binary data -------------------------------------------

void JsonQtStreamer::writeInt(int value) { writeNumber(*this, value); }
void JsonQtStreamer::writeUInt(unsigned int value) { writeNumber(*this, value); }
void JsonQtStreamer::writeLongLong(qlonglong value) { writeNumber(*this, value); }
void JsonQtStreamer::writeULongLong(qulonglong value) { writeNumber(*this, value); }
// The template is instantiated for float, so the formatter gets the float itself and not a double
// widened from it.
void JsonQtStreamer::writeFloat(float value) { writeNumber(*this, value); }
void JsonQtStreamer::writeDouble(double value) { writeNumber(*this, value); }

// Base64 uses only letters, digits, '+', '/' and '=', none of which JSON escapes, so the text can
// go out raw between the quotes. The bytes of Man become "TWFu"; an empty array becomes "".
void JsonQtStreamer::writeBinaryData(const QByteArray& data) {
  CallScope scope(*this);
  const QByteArray text = data.toBase64();
  writeAsciiChar('"');
  if (!text.isEmpty())
    JsonStreamer::writeRawData(text.constData(), static_cast<std::uint64_t>(text.size()));
  writeAsciiChar('"');
}

void JsonQtStreamer::writeRawData(const QByteArray& data) {
  if (!data.isEmpty())
    JsonStreamer::writeRawData(data.constData(), static_cast<std::uint64_t>(data.size()));
}

// --- Members and elements ----------------------------------------------

void JsonQtStreamer::fieldString(const std::string& name, const QString& value) {
  // The explicit length passes on the whole string, zero characters included; the text branch of
  // writeQtValue stops at the first one. `bytes` is a named local because the pointer must outlive
  // the call.
  const QByteArray bytes = value.toUtf8();
  JsonStreamer::fieldString(name, bytes.constData(), static_cast<std::uint64_t>(bytes.size()));
}

void JsonQtStreamer::arrayString(const QString& value) {
  const QByteArray bytes = value.toUtf8();
  JsonStreamer::arrayString(bytes.constData(), static_cast<std::uint64_t>(bytes.size()));
}

void JsonQtStreamer::fieldBinaryData(const std::string& name, const QByteArray& value) {
  CallScope scope(*this);
  // When the member cannot be started, the value is left out too, so no value appears without its
  // name.
  if (startField(name)) writeBinaryData(value);
}

void JsonQtStreamer::arrayBinaryData(const QByteArray& value) {
  CallScope scope(*this);
  if (startArrayElement()) writeBinaryData(value);
}

void JsonQtStreamer::fieldVariant(const std::string& name, const QVariant& value) {
  writeQtValue(&name, value);
}

void JsonQtStreamer::arrayVariant(const QVariant& value) { writeQtValue(nullptr, value); }

void JsonQtStreamer::writeQtValue(const std::string* name, const QVariant& value) {
  CallScope scope(*this);
  // Used by the branches that write raw output; the others call member and element functions that
  // start their own position.
  const auto start = [&] { return name ? startField(*name) : startArrayElement(); };
  const auto writeNull = [&] {
    if (name)
      fieldNull(*name);
    else
      arrayNull();
  };
  const auto writeText = [&](const QString& text) {
    // Up to the first zero byte, as a C string would end.
    const QByteArray bytes = text.toUtf8();
    // For the text ab, a zero character and cd this is 2, and only ab is written.
    const std::uint64_t length = std::strlen(bytes.constData());
    if (name)
      JsonStreamer::fieldString(*name, bytes.constData(), length);
    else
      JsonStreamer::arrayString(bytes.constData(), length);
  };

  // Qt 4's meta-type ids 129, 132 and 135 are Long, ULong and Float here.
  switch (value.userType()) {
  case QMetaType::UnknownType:
    writeNull();
    return;
  case QMetaType::Bool:
    if (name)
      fieldBool(*name, value.toBool());
    else
      arrayBool(value.toBool());
    return;
  case QMetaType::Int:
    if (start()) writeInt(value.toInt());
    return;
  case QMetaType::UInt:
    if (start()) writeUInt(value.toUInt());
    return;
  // `long` has 32 or 64 bits depending on the platform; qlonglong holds both.
  case QMetaType::LongLong:
  case QMetaType::Long:
    if (start()) writeLongLong(value.toLongLong());
    return;
  case QMetaType::ULongLong:
  case QMetaType::ULong:
    if (start()) writeULongLong(value.toULongLong());
    return;
  case QMetaType::Double:
    if (start()) writeDouble(value.toDouble());
    return;
  case QMetaType::Float:
    if (start()) writeFloat(value.toFloat());
    return;
  // The begin and end calls must match in kind: an object opened as a member is closed by
  // fieldObjectEnd, one opened as an element by arrayObjectEnd.
  case QMetaType::QVariantMap:
    if (name)
      fieldObjectBegin(*name);
    else
      arrayObjectBegin();
    StreamVariantMap(*this, value.toMap());
    if (name)
      fieldObjectEnd();
    else
      arrayObjectEnd();
    return;
  case QMetaType::QVariantList:
  // toList turns a string list into a list of string variants, so both types share this branch.
  case QMetaType::QStringList:
    if (name)
      arrayBegin(*name);
    else
      arrayBegin();
    StreamVariantList(*this, value.toList());
    arrayEnd();
    return;
  case QMetaType::QString:
    writeText(value.toString());
    return;
  case QMetaType::QByteArray:
    if (start()) writeBinaryData(value.toByteArray());
    return;
  default:
    // Reached by types without a case of their own, such as QUrl or QChar.
    if (value.canConvert(QMetaType::QString)) {
      writeText(value.toString());
    } else {
      // The null fills the place of the member or element, and the error flag then makes Json2Qt
      // report the write as failed.
      writeNull();
      setError();
    }
    return;
  }
}

void JsonQtStreamer::StreamVariantList(JsonQtStreamer& writer, const QVariantList& list) {
  // After an earlier error a nested container is not walked at all. The state is tested on entry,
  // not between elements.
  if (!writer.isStreamOk()) return;
  CallScope scope(writer);
  for (const QVariant& value : list) writer.arrayVariant(value);
}

void JsonQtStreamer::StreamVariantMap(JsonQtStreamer& writer, const QVariantMap& map) {
  if (!writer.isStreamOk()) return;
  CallScope scope(writer);
  // QVariantMap iterates in key order, so members come out sorted by key whatever the order of
  // insertion.
  for (auto entry = map.constBegin(); entry != map.constEnd(); ++entry) {
    const QByteArray key = entry.key().toUtf8();
    // The std::string is built from a C string, so a key ends at its first zero byte.
    writer.fieldVariant(std::string(key.constData()), entry.value());
  }
}

QString JsonQtStreamer::ConvertToJsonString(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::vector<char> escaped;
  // Only a first guess: escaping makes text longer, as a quote needs at least two bytes, and the
  // vector then grows.
  escaped.reserve(static_cast<std::size_t>(bytes.size()));
  qzIoDeviceByteContainer<std::vector<char>> device(escaped);
  // An empty input also gives an empty result, so the result alone does not tell a failure from an
  // empty text.
  if (!EscapeJsonText(bytes.constData(), bytes.constData() + bytes.size(), &device))
    return QString();
  return QString::fromUtf8(escaped.data(), static_cast<int>(escaped.size()));
}

} // namespace qz::json

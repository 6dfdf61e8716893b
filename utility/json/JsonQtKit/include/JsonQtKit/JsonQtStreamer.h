#pragma once

#include <JsonKit/JsonStreamer.h>
#include <JsonQtKit/JsonQtKitExport.h>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <string>

namespace qz::json {

/// JsonStreamer with writers for Qt values: the same text, layouts, level
/// rules, escaping and error state. Byte arrays are written as Base64
/// strings; integers of every width exactly; doubles and floats exactly, NaN
/// and infinities as null. A value that Qt cannot turn into a string is
/// written as null and sets the error flag. One thread at a time; the values
/// are only read.
class JSONQTKIT_EXPORT JsonQtStreamer : public JsonStreamer {
public:
  explicit JsonQtStreamer(qzIoDevice* device = nullptr, bool pretty = false);

  using JsonStreamer::arrayString;
  using JsonStreamer::arrayVariant;
  using JsonStreamer::ConvertToJsonString;
  using JsonStreamer::fieldString;
  using JsonStreamer::fieldVariant;
  using JsonStreamer::writeRawData;

  void fieldVariant(const std::string& name, const QVariant& value);
  void fieldString(const std::string& name, const QString& value);
  void fieldBinaryData(const std::string& name, const QByteArray& value);
  void arrayVariant(const QVariant& value);
  void arrayString(const QString& value);
  void arrayBinaryData(const QByteArray& value);
  /// The bytes unchanged: no comma, no level check.
  void writeRawData(const QByteArray& data);

  /// The escaped body of the text without quotes; empty when escaping fails.
  static QString ConvertToJsonString(const QString& text);

private:
  friend class Json2Qt;

  JSONQTKIT_NO_EXPORT void writeBinaryData(const QByteArray& data);
  JSONQTKIT_NO_EXPORT void writeInt(int value);
  JSONQTKIT_NO_EXPORT void writeUInt(unsigned int value);
  JSONQTKIT_NO_EXPORT void writeLongLong(qlonglong value);
  JSONQTKIT_NO_EXPORT void writeULongLong(qulonglong value);
  JSONQTKIT_NO_EXPORT void writeFloat(float value);
  JSONQTKIT_NO_EXPORT void writeDouble(double value);
  /// Member (name given) or element (name null) of any Qt type.
  JSONQTKIT_NO_EXPORT void writeQtValue(const std::string* name, const QVariant& value);

  JSONQTKIT_NO_EXPORT static void StreamVariantList(JsonQtStreamer& writer,
                                                    const QVariantList& list);
  JSONQTKIT_NO_EXPORT static void StreamVariantMap(JsonQtStreamer& writer, const QVariantMap& map);
};

} // namespace qz::json

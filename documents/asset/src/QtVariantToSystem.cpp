/*
 * Converts Qt values to system variants by switching on the meta type. The value function and the
 * map function call each other, so nested maps and lists are walked depth first to any level.
 * Containers are built in a local object and moved into the target once filled.
 */
#include "QtVariantToSystem.h"

#include "AssetBase64.h"

#include <QByteArray>
#include <QStringList>

namespace kv::asset {

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

} // namespace

void QVariantToSystemVariant(const QVariant& value, qz::qzVariant& target) {
  // userType, because Qt 5 reports Float and Long only as meta types.
  switch (value.userType()) {
  case QMetaType::UnknownType:
    target.clear();
    return;
  case QMetaType::Bool:
    target = value.toBool();
    return;
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::LongLong:
    // Widening to 64 bits first keeps a large UInt positive: 4294967295 stays 4294967295.
    target = static_cast<std::int64_t>(value.toLongLong());
    return;
  // Unsigned 64-bit values keep their bits.
  case QMetaType::ULong:
  case QMetaType::ULongLong:
    // The stored integer is signed, so values from 2^63 up read back as negative:
    // 18446744073709551615 becomes -1.
    target = static_cast<std::int64_t>(value.toULongLong());
    return;
  case QMetaType::Double:
  case QMetaType::Float:
    target = value.toDouble();
    return;
  case QMetaType::QString:
    target = Utf8(value.toString());
    return;
  case QMetaType::QByteArray:
    target = Utf8(EncodeBase64(value.toByteArray()));
    return;
  case QMetaType::QStringList: {
    // The result is of kind STRINGLIST, not LIST, so a check for LIST will not match it.
    qz::qzVariant list(qz::qzVariant::STRINGLIST);
    const QStringList texts = value.toStringList();
    list.editStringList().reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts) list.editStringList().push_back(Utf8(text));
    target = std::move(list);
    return;
  }
  case QMetaType::QVariantList: {
    const QVariantList items = value.toList();
    qz::qzVariant::qzVariantListImpl list;
    list.reserve(static_cast<std::size_t>(items.size()));
    // The recursive call fills the element just appended. An item that cannot be converted still
    // takes its place as UNKNOWN, so positions match the source list.
    for (const QVariant& item : items)
      QVariantToSystemVariant(item, list.push_back(qz::qzVariant()));
    target = std::move(list);
    return;
  }
  case QMetaType::QVariantMap: {
    qz::qzVariant::qzVariantMapImpl map;
    QVariantMapToSystemMap(value.toMap(), map);
    target = std::move(map);
    return;
  }
  default:
    break;
  }
  // convert() changes the variant in place, hence the copy. canConvert() judges only the type, so
  // convert() can still fail for a given value, which then ends in the clear below.
  QVariant text = value;
  if (text.canConvert(QMetaType::QString) && text.convert(QMetaType::QString)) {
    target = Utf8(text.toString());
    return;
  }
  target.clear();
}

// An entry whose key is already in the target replaces the value there.
void QVariantMapToSystemMap(const QVariantMap& map, qz::qzVariant::qzVariantMapImpl& target) {
  for (auto entry = map.constBegin(); entry != map.constEnd(); ++entry)
    QVariantToSystemVariant(entry.value(), target[Utf8(entry.key())]);
}

} // namespace kv::asset

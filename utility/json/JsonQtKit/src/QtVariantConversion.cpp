/*
 * Converts Qt variants into qz variants by their meta type. Lists and maps are built in a local
 * container, with the two public functions calling each other for nested values, and then moved
 * into the target. A type without its own case is tried as a string, and the target is cleared if
 * that fails.
 */
#include <JsonQtKit/QtVariantConversion.h>

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace kv::client {

namespace {

// The size is passed along, so zero characters inside the text are kept.
std::string Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

void qVariantToQzVariant(const QVariant& value, qz::qzVariant& target) {
  // userType, not type: Float and Long are Qt 4 variant types that Qt 5
  // reports only as meta types.
  switch (value.userType()) {
  case QMetaType::UnknownType: target.clear(); return;
  case QMetaType::Bool: target = value.toBool(); return;
  case QMetaType::Int:
  case QMetaType::Long: target = static_cast<std::int64_t>(value.toLongLong()); return;
  case QMetaType::UInt:
  case QMetaType::ULong:
  case QMetaType::ULongLong:
    // The cast keeps the 64 bits: 2^64 - 1 is stored as -1, while the largest 32-bit unsigned
    // value stays 4294967295.
    target = static_cast<std::int64_t>(value.toULongLong());
    return;
  case QMetaType::LongLong: target = static_cast<std::int64_t>(value.toLongLong()); return;
  case QMetaType::Double: target = value.toDouble(); return;
  case QMetaType::Float: target = static_cast<double>(value.toFloat()); return;
  case QMetaType::QString: target = Utf8(value.toString()); return;
  case QMetaType::QStringList: {
    qz::qzVariant list(qz::qzVariant::STRINGLIST);
    for (const QString& text : value.toStringList()) list.editStringList().push_back(Utf8(text));
    target = std::move(list);
    return;
  }
  case QMetaType::QByteArray: {
    const QByteArray base64 = value.toByteArray().toBase64();
    target = std::string(base64.constData(), static_cast<std::size_t>(base64.size()));
    return;
  }
  case QMetaType::QVariantList: {
    qz::qzVariant::qzVariantListImpl list;
    const QVariantList items = value.toList();
    list.reserve(static_cast<std::size_t>(items.size()));
    // Each element is appended empty and converted in place. The reference is used up before the
    // next push_back, which could otherwise move the elements.
    for (const QVariant& item : items) qVariantToQzVariant(item, list.push_back(qz::qzVariant()));
    target = std::move(list);
    return;
  }
  case QMetaType::QVariantMap: {
    qz::qzVariant::qzVariantMapImpl map;
    qVariantMapToQzVariantMap(value.toMap(), map);
    target = std::move(map);
    return;
  }
  default: break;
  }
  if (value.canConvert(QMetaType::QString)) {
    QVariant text = value;
    // canConvert judges by the type alone; convert also reports whether this value could be
    // converted. It changes the variant, hence the copy.
    if (text.convert(QMetaType::QString)) {
      target = Utf8(text.toString());
      return;
    }
  }
  target.clear();
}

void qVariantMapToQzVariantMap(const QVariantMap& map, qz::qzVariant::qzVariantMapImpl& target) {
  // Indexing creates a missing entry or returns the existing one, whose value is then replaced.
  for (auto entry = map.constBegin(); entry != map.constEnd(); ++entry)
    qVariantToQzVariant(entry.value(), target[Utf8(entry.key())]);
}

} // namespace kv::client

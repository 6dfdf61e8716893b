// The conversion of system variants into Qt values. qzSystem declares these
// two members without knowing Qt; they are defined here, beside the other
// Qt conversions, so that qzSystem stays free of Qt and every caller that
// holds Qt values already links the library that defines them.

#include <qzSystem/qzVariant.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace qz {

namespace {

QVariantList DoubleList(const double* values, int count) {
  QVariantList list;
  list.reserve(count);
  for (int i = 0; i < count; ++i) list.append(values[i]);
  return list;
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

void qzVariant::toQVariant(QVariant& target) const {
  switch (mType) {
  case INTEGER:
    target = QVariant(static_cast<qlonglong>(mPayload.mInteger));
    return;
  case REAL:
    target = QVariant(mPayload.mReal);
    return;
  // A C string: the text ends at its first zero byte.
  case STRING:
    target = QVariant(QString::fromUtf8(mPayload.mString->c_str()));
    return;
  case BOOL:
    target = QVariant(mPayload.mBool);
    return;
  case VEC2D:
    target = DoubleList(mPayload.mArray, 2);
    return;
  case VEC3D:
    target = DoubleList(mPayload.mArray, 3);
    return;
  case VEC4D:
    target = DoubleList(mPayload.mArray, 4);
    return;
  case STRINGLIST: {
    QStringList list;
    list.reserve(static_cast<int>(mPayload.mStringList->size()));
    for (const std::string& text : *mPayload.mStringList) list.append(FromUtf8(text));
    target = QVariant(list);
    return;
  }
  case MAP: {
    QVariantMap map;
    mPayload.mMap->toQVariantMap(map);
    target = QVariant(map);
    return;
  }
  case LIST: {
    QVariantList list;
    list.reserve(static_cast<int>(mPayload.mList->size()));
    for (const qzVariant& item : *mPayload.mList) {
      list.append(QVariant());
      item.toQVariant(list.last());
    }
    target = QVariant(list);
    return;
  }
  default:
    target = QVariant();
    return;
  }
}

void qzVariant::qzVariantMapImpl::toQVariantMap(QVariantMap& target) const {
  for (const auto& [key, value] : mEntries) value.toQVariant(target[FromUtf8(key)]);
}

} // namespace qz

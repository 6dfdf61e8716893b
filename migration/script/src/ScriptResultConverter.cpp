#include "ScriptResultConverter.h"

#include <QScriptValue>
#include <QScriptValueIterator>

#include <algorithm>
#include <memory>
#include <vector>

namespace kv::script {

namespace {

bool IsWholeNumberType(int type) {
  return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong ||
         type == QMetaType::ULongLong;
}

// The values that QtScript turns into lists and maps; it checks the other
// object kinds first (a regular expression is also a function).
bool IsContainer(const QScriptValue& value) {
  return value.isObject() && !value.isVariant() && !value.isQObject() && !value.isDate() && !value.isRegExp();
}

QVariant Leaf(const QScriptValue& value) {
  if (value.isNumber()) return QVariant(value.toNumber());
  if (!value.isValid() || value.isUndefined() || value.isNull()) return QVariant();
  QVariant variant = value.toVariant();
  if (IsWholeNumberType(variant.userType())) return QVariant(variant.toDouble());
  return variant;
}

// An array or object being converted, with the entries done so far.
class Frame {
public:
  explicit Frame(const QScriptValue& object) : mObject(object), mId(object.objectId()), mArray(object.isArray()) {
    if (mArray)
      mLength = object.property(QStringLiteral("length")).toUInt32();
    else
      mProperties = std::make_unique<QScriptValueIterator>(object);
  }

  qint64 id() const { return mId; }

  // The next entry's value, false when all were given.
  bool next(QScriptValue& value) {
    if (mArray) {
      if (mIndex >= mLength) return false;
      value = mObject.property(mIndex++);
      return true;
    }
    if (!mProperties->hasNext()) return false;
    mProperties->next();
    mKey = mProperties->name();
    value = mProperties->value();
    return true;
  }

  // Stores the variant of the entry that next() gave last.
  void add(QVariant&& value) {
    if (mArray)
      mList.append(std::move(value));
    else
      mMap.insert(mKey, std::move(value));
  }

  QVariant take() { return mArray ? QVariant(std::move(mList)) : QVariant(std::move(mMap)); }

private:
  QScriptValue mObject;
  qint64 mId;
  bool mArray;
  quint32 mLength = 0;
  quint32 mIndex = 0;
  std::unique_ptr<QScriptValueIterator> mProperties;
  QString mKey;
  QVariantList mList;
  QVariantMap mMap;
};

} // namespace

ScriptResultConverter::Result ScriptResultConverter::Convert(const QScriptValue& root, int maxDepth) {
  Result result;
  std::vector<Frame> path;
  // Results are a few levels deep: the path is searched for a value met
  // again, and seldom grows.
  path.reserve(8);
  const auto onPath = [&path](qint64 id) {
    return std::any_of(path.begin(), path.end(), [id](const Frame& frame) { return frame.id() == id; });
  };
  // Opens a frame for `value`, or gives its variant in `variant`.
  const auto open = [&](const QScriptValue& value, QVariant& variant) {
    if (!IsContainer(value)) {
      variant = Leaf(value);
      return false;
    }
    // A value met again is empty whatever its depth: nothing below it is lost.
    const qint64 id = value.objectId();
    if (onPath(id)) {
      variant = value.isArray() ? QVariant(QVariantList()) : QVariant(QVariantMap());
      return false;
    }
    if (path.size() >= static_cast<std::size_t>(maxDepth)) {
      result.truncated = true;
      variant = QVariant();
      return false;
    }
    path.emplace_back(value);
    return true;
  };

  if (!open(root, result.value)) return result;
  QScriptValue entry;
  QVariant variant;
  while (true) {
    if (path.back().next(entry)) {
      if (!open(entry, variant)) path.back().add(std::move(variant));
      continue;
    }
    variant = path.back().take();
    path.pop_back();
    if (path.empty()) break;
    path.back().add(std::move(variant));
  }
  result.value = std::move(variant);
  return result;
}

} // namespace kv::script

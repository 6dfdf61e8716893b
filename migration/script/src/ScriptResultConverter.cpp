#include "ScriptResultConverter.h"

#include <QScriptEngine>
#include <QScriptString>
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
  // The string's characters are copied once, straight into the variant.
  if (value.isString()) return QVariant(value.toString());
  if (value.isNumber()) return QVariant(value.toNumber());
  if (!value.isValid() || value.isUndefined() || value.isNull()) return QVariant();
  QVariant variant = value.toVariant();
  if (IsWholeNumberType(variant.userType())) return QVariant(variant.toDouble());
  return variant;
}

// A variant holding `container`, which is left empty; nothing is copied.
template <typename Container>
void MoveInto(QVariant& variant, Container& container) {
  variant = QVariant(qMetaTypeId<Container>(), nullptr);
  static_cast<Container*>(variant.data())->swap(container);
}

// An array or object being converted, with the entries done so far. A frame
// serves every container met at its depth in turn, and is kept from one
// conversion to the next: its iterator and containers are not remade for
// each array or object.
class Frame {
public:
  // `length` is the handle of "length" in the array's engine.
  void openArray(const QScriptValue& array, qint64 id, const QScriptString& length) {
    mId = id;
    mArray = true;
    mIndex = 0;
    mArrayObject = array;
    mLength = array.property(length).toUInt32();
    // The length is the script's to set: reserve no more than a small
    // result holds.
    mList.reserve(static_cast<int>(std::min<quint32>(mLength, kMaxReserve)));
  }

  // An object is read through its iterator alone.
  void openObject(QScriptValue& object, qint64 id) {
    mId = id;
    mArray = false;
    mProperties = object;
  }

  qint64 id() const { return mId; }

  bool hasNext() { return mArray ? mIndex < mLength : mProperties.hasNext(); }

  // The next entry's value; hasNext() must have said there is one.
  QScriptValue next() {
    if (mArray) return mArrayObject.property(mIndex++);
    mProperties.next();
    mKey = mProperties.name();
    return mProperties.value();
  }

  // Stores the variant of the entry that next() gave last, leaving `value`
  // empty: the entry is swapped in, not copied.
  void add(QVariant& value) {
    if (mArray) {
      mList.append(QVariant());
      mList.last().swap(value);
    } else {
      mMap.insert(mKey, QVariant()).value().swap(value);
    }
  }

  // The finished list or map; the frame lets go of the script's values and
  // is free for the next container.
  void take(QVariant& into) {
    if (mArray)
      MoveInto(into, mList);
    else
      MoveInto(into, mMap);
    release();
  }

  // Lets go of the script's values, which must not outlive their engine
  // in a frame kept for the next conversion.
  void release() {
    if (mArray)
      mArrayObject = QScriptValue();
    else
      mProperties = mNone;
    mList.clear();
    mMap.clear();
  }

private:
  static constexpr quint32 kMaxReserve = 4096;

  QScriptValue mNone;
  QScriptValue mArrayObject;
  qint64 mId = 0;
  bool mArray = false;
  quint32 mLength = 0;
  quint32 mIndex = 0;
  QScriptValueIterator mProperties{mNone};
  QString mKey;
  QVariantList mList;
  QVariantMap mMap;
};

// What a thread keeps from one conversion to the next: the frames, and the
// handle of "length" in the engine of the last array read.
struct Scratch {
  std::vector<std::unique_ptr<Frame>> frames;
  bool lent = false;
  QScriptEngine* lengthEngine = nullptr;
  QScriptString length;
};

// The frames of one walk, the path from the root to the container being
// read. The thread's scratch is lent to one conversion at a time; a
// conversion started while it is lent (from a getter) makes its own.
class Frames {
public:
  Frames() {
    thread_local Scratch kept;
    if (!kept.lent) {
      kept.lent = true;
      mScratch = &kept;
    } else {
      mOwn = std::make_unique<Scratch>();
      mScratch = mOwn.get();
    }
  }
  ~Frames() {
    // A walk left half way (an exception) leaves frames holding values.
    for (std::size_t level = 0; level < mDepth; ++level) (*this)[level].release();
    mScratch->lent = false;
  }
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;

  std::size_t depth() const { return mDepth; }
  Frame& operator[](std::size_t level) { return *mScratch->frames[level]; }
  Frame& top() { return (*this)[mDepth - 1]; }

  // The frame of a container one level below the current one.
  Frame& push() {
    if (mDepth == mScratch->frames.size()) mScratch->frames.push_back(std::make_unique<Frame>());
    return (*this)[mDepth++];
  }
  void pop() { --mDepth; }

  // The handle of "length" in `engine`, made once per engine. A handle
  // outlives its engine as an invalid one, so that an engine made later
  // where a destroyed one was makes its own.
  const QScriptString& length(QScriptEngine* engine) {
    if (mScratch->lengthEngine != engine || !mScratch->length.isValid()) {
      mScratch->length = engine->toStringHandle(QStringLiteral("length"));
      mScratch->lengthEngine = engine;
    }
    return mScratch->length;
  }

private:
  Scratch* mScratch = nullptr;
  std::unique_ptr<Scratch> mOwn;
  std::size_t mDepth = 0;
};

} // namespace

ScriptResultConverter::Result ScriptResultConverter::Convert(const QScriptValue& root, int maxDepth) {
  Result result;
  if (!IsContainer(root)) {
    result.value = Leaf(root);
    return result;
  }
  Frames frames;
  // Results are a few levels deep: the path is searched for a value met
  // again.
  const auto onPath = [&](qint64 id) {
    for (std::size_t level = 0; level < frames.depth(); ++level)
      if (frames[level].id() == id) return true;
    return false;
  };
  // Opens a frame for `value`, or gives its variant in `variant`.
  const auto open = [&](QScriptValue& value, QVariant& variant) {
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
    if (frames.depth() >= static_cast<std::size_t>(maxDepth)) {
      result.truncated = true;
      variant = QVariant();
      return false;
    }
    if (value.isArray())
      frames.push().openArray(value, id, frames.length(value.engine()));
    else
      frames.push().openObject(value, id);
    return true;
  };

  QScriptValue start = root;
  if (!open(start, result.value)) return result;
  QVariant variant;
  while (true) {
    Frame& frame = frames.top();
    if (frame.hasNext()) {
      QScriptValue entry = frame.next();
      if (!open(entry, variant)) frame.add(variant);
      continue;
    }
    frame.take(variant);
    frames.pop();
    if (frames.depth() == 0) break;
    frames.top().add(variant);
  }
  result.value = std::move(variant);
  return result;
}

} // namespace kv::script

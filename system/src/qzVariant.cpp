#include <qzSystem/qzVariant.h>

#include <qzSystem/qzStringUtils.h>

#include "qzCNumberParse.h"
#include "qzInt64Range.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace qz {

namespace {

// Number of doubles of the vector and matrix types, 0 for the others.
constexpr std::size_t arrayLength(qzVariant::Type type) {
  switch (type) {
  case qzVariant::VEC2D:
    return 2;
  case qzVariant::VEC3D:
    return 3;
  case qzVariant::VEC4D:
    return 4;
  case qzVariant::MAT3D:
    return 9;
  case qzVariant::MAT4D:
    return 16;
  default:
    return 0;
  }
}

constexpr qzVariant::Type arrayTypeFor(std::size_t count) {
  switch (count) {
  case 2:
    return qzVariant::VEC2D;
  case 3:
    return qzVariant::VEC3D;
  case 4:
    return qzVariant::VEC4D;
  case 9:
    return qzVariant::MAT3D;
  case 16:
    return qzVariant::MAT4D;
  default:
    return qzVariant::UNKNOWN;
  }
}

template <class tValue> double* newArray(const tValue* values, std::size_t count) {
  double* array = new double[count];
  std::copy(values, values + count, array);
  return array;
}

bool isKnownType(qzVariant::Type type) {
  return type >= qzVariant::UNKNOWN && type <= qzVariant::USERDATA && type != 8;
}

bool realFitsInt64(double value) {
  return value >= -impl::kTwoPow63 && value < impl::kTwoPow63;
}

bool stringIsTrue(const std::string& text) {
  return text == "true" || text == "True" || text == "TRUE" || text == "t" || text == "1";
}

bool stringIsFalse(const std::string& text) {
  return text == "false" || text == "False" || text == "FALSE" || text == "f" || text == "0";
}

// A default-configured output stream's text of a double: 6 significant digits.
std::string realText(double value) { return qzStringUtils::fromFloat(value, 6, false); }

} // namespace

qzVariant::UserDataInterface::~UserDataInterface() = default;

// ---------------------------------------------------------------------------
// Construction, copying, destruction

qzVariant::qzVariant(Type type) : mPayload{}, mType(UNKNOWN) { setType(type); }

qzVariant::qzVariant(const char* text) : mPayload{}, mType(STRING) {
  mPayload.mString = new std::string(text);
}

qzVariant::qzVariant(const std::string& text) : mPayload{}, mType(STRING) {
  mPayload.mString = new std::string(text);
}

qzVariant::qzVariant(std::string&& text) : mPayload{}, mType(STRING) {
  mPayload.mString = new std::string(std::move(text));
}

qzVariant::qzVariant(const float* values, std::size_t count)
    : mPayload{}, mType(arrayTypeFor(count)) {
  if (mType != UNKNOWN) mPayload.mArray = newArray(values, count);
}

qzVariant::qzVariant(const double* values, std::size_t count)
    : mPayload{}, mType(arrayTypeFor(count)) {
  if (mType != UNKNOWN) mPayload.mArray = newArray(values, count);
}

qzVariant::qzVariant(const UserDataInterface& data) : mPayload{}, mType(USERDATA) {
  mPayload.mUserData = data.createCopy();
}

qzVariant::qzVariant(const qzVariantMapImpl& map) : mPayload{}, mType(MAP) {
  mPayload.mMap = new qzVariantMapImpl(map);
}

qzVariant::qzVariant(qzVariantMapImpl&& map) : mPayload{}, mType(MAP) {
  mPayload.mMap = new qzVariantMapImpl(std::move(map));
}

qzVariant::qzVariant(const qzVariantListImpl& list) : mPayload{}, mType(LIST) {
  mPayload.mList = new qzVariantListImpl(list);
}

qzVariant::qzVariant(qzVariantListImpl&& list) : mPayload{}, mType(LIST) {
  mPayload.mList = new qzVariantListImpl(std::move(list));
}

qzVariant::qzVariant(const qzVariant& other) : mPayload(other.mPayload), mType(other.mType) {
  switch (mType) {
  case STRING:
    mPayload.mString = new std::string(*other.mPayload.mString);
    break;
  case STRINGLIST:
    mPayload.mStringList = new std::vector<std::string>(*other.mPayload.mStringList);
    break;
  case MAP:
    mPayload.mMap = new qzVariantMapImpl(*other.mPayload.mMap);
    break;
  case LIST:
    mPayload.mList = new qzVariantListImpl(*other.mPayload.mList);
    break;
  case USERDATA:
    mPayload.mUserData =
        other.mPayload.mUserData ? other.mPayload.mUserData->createCopy() : nullptr;
    break;
  default:
    if (const std::size_t n = arrayLength(mType)) {
      mPayload.mArray = newArray(other.mPayload.mArray, n);
    } else if (!isKnownType(mType)) {
      mPayload.mInteger = 0;
      mType = UNKNOWN;
    }
    break;
  }
}

qzVariant& qzVariant::operator=(const qzVariant& other) {
  if (this != &other) {
    // The copy is made first: other may be a value inside our own payload.
    qzVariant copy(other);
    swap(copy);
  }
  return *this;
}

qzVariant& qzVariant::operator=(qzVariant&& other) noexcept {
  if (this != &other) {
    // Taken out first, for the same reason as the copy above.
    qzVariant taken(std::move(other));
    swap(taken);
  }
  return *this;
}

qzVariant& qzVariant::operator=(const char* text) { return *this = qzVariant(text); }

qzVariant& qzVariant::operator=(const std::string& text) { return *this = qzVariant(text); }

qzVariant& qzVariant::operator=(std::string&& text) { return *this = qzVariant(std::move(text)); }

qzVariant& qzVariant::operator=(const UserDataInterface& data) { return *this = qzVariant(data); }

qzVariant& qzVariant::operator=(const qzVariantMapImpl& map) { return *this = qzVariant(map); }

qzVariant& qzVariant::operator=(const qzVariantListImpl& list) { return *this = qzVariant(list); }

qzVariant& qzVariant::operator=(qzVariantMapImpl&& map) {
  return *this = qzVariant(std::move(map));
}

qzVariant& qzVariant::operator=(qzVariantListImpl&& list) {
  return *this = qzVariant(std::move(list));
}

void qzVariant::destroy() {
  switch (mType) {
  case STRING:
    delete mPayload.mString;
    break;
  case STRINGLIST:
    delete mPayload.mStringList;
    break;
  case MAP:
    delete mPayload.mMap;
    break;
  case LIST:
    delete mPayload.mList;
    break;
  case USERDATA:
    delete mPayload.mUserData;
    break;
  default:
    if (arrayLength(mType)) delete[] mPayload.mArray;
    break;
  }
  mPayload.mInteger = 0;
}

void qzVariant::clear() {
  // Detached first, so that whatever the payload's destructors do, this
  // variant is already a valid UNKNOWN.
  qzVariant old(std::move(*this));
  old.destroy();
  old.mType = UNKNOWN;
}

// ---------------------------------------------------------------------------
// Type inspection and change

std::string qzVariant::getTypeAsString() const {
  switch (mType) {
  case UNKNOWN:
    return "UNKNOWN";
  case INTEGER:
    return "INTEGER";
  case REAL:
    return "REAL";
  case STRING:
    return "STRING";
  case BOOL:
    return "BOOL";
  case VEC2D:
    return "VEC2D";
  case VEC3D:
    return "VEC3D";
  case VEC4D:
    return "VEC4D";
  case STRINGLIST:
    return "STRINGLIST";
  case MAP:
    return "MAP";
  case LIST:
    return "LIST";
  case MAT3D:
    return "MAT3D";
  case MAT4D:
    return "MAT4D";
  default:
    return "NOT DEFINED";
  }
}

qzVariant& qzVariant::setType(Type type) {
  clear();
  switch (type) {
  case INTEGER:
  case REAL:
  case BOOL:
  case DATETIME:
  case USERDATA:
    break; // a zero word is the default value
  case STRING:
    mPayload.mString = new std::string();
    break;
  case STRINGLIST:
    mPayload.mStringList = new std::vector<std::string>();
    break;
  case MAP:
    mPayload.mMap = new qzVariantMapImpl();
    break;
  case LIST:
    mPayload.mList = new qzVariantListImpl();
    break;
  default:
    if (const std::size_t n = arrayLength(type)) {
      mPayload.mArray = new double[n]();
    } else {
      return *this; // UNKNOWN, 8 and codes outside the table
    }
    break;
  }
  mType = type;
  return *this;
}

// ---------------------------------------------------------------------------
// Conversions

bool qzVariant::toBool() const {
  switch (mType) {
  case INTEGER:
    return mPayload.mInteger != 0;
  case REAL:
    return mPayload.mReal != 0.0; // NaN is not 0
  case STRING:
    return stringIsTrue(*mPayload.mString);
  case BOOL:
    return mPayload.mBool;
  default:
    return false;
  }
}

std::int64_t qzVariant::toInteger() const {
  switch (mType) {
  case INTEGER:
  case DATETIME:
    return mPayload.mInteger;
  case REAL:
    return realFitsInt64(mPayload.mReal) ? static_cast<std::int64_t>(mPayload.mReal)
                                         : std::numeric_limits<std::int64_t>::min();
  case STRING: {
    std::int64_t value = 0;
    return impl::ParseWholeInt64(*mPayload.mString, value) ? value : 0;
  }
  case BOOL:
    return mPayload.mBool ? 1 : 0;
  default:
    return 0;
  }
}

double qzVariant::toReal() const {
  switch (mType) {
  case INTEGER:
    return static_cast<double>(mPayload.mInteger);
  case REAL:
    return mPayload.mReal;
  case STRING: {
    double value = 0.0;
    return impl::ParseWholeDouble(*mPayload.mString, value) ? value : 0.0;
  }
  case BOOL:
    return mPayload.mBool ? 1.0 : 0.0;
  default:
    return std::numeric_limits<double>::quiet_NaN();
  }
}

qzVariant::DateTime qzVariant::toDateTime() const {
  return (mType == INTEGER || mType == DATETIME) ? DateTime(mPayload.mInteger) : DateTime(0);
}

std::string qzVariant::toString() const {
  switch (mType) {
  case INTEGER:
  case DATETIME:
    return qzStringUtils::fromInt64(mPayload.mInteger, 1);
  case REAL:
    return realText(mPayload.mReal);
  case STRING:
    return *mPayload.mString;
  case BOOL:
    return mPayload.mBool ? "true" : "false";
  case STRINGLIST: {
    std::string text;
    for (const std::string& item : *mPayload.mStringList) {
      if (&item != &mPayload.mStringList->front()) text += ' ';
      text += item;
    }
    return text;
  }
  case MAP:
    return mPayload.mMap->toString();
  case LIST:
    return mPayload.mList->toString(" ");
  default:
    if (const std::size_t n = arrayLength(mType)) {
      std::string text = "[";
      for (std::size_t i = 0; i < n; ++i) {
        if (i) text += ',';
        text += realText(mPayload.mArray[i]);
      }
      return text + "]";
    }
    return std::string(); // UNKNOWN, USERDATA, codes outside the table
  }
}

std::vector<std::string> qzVariant::toStringList() const {
  switch (mType) {
  case STRING:
    return {*mPayload.mString};
  case STRINGLIST:
    return *mPayload.mStringList;
  case LIST: {
    std::vector<std::string> texts;
    texts.reserve(mPayload.mList->size());
    for (const qzVariant& item : *mPayload.mList) texts.push_back(item.toString());
    return texts;
  }
  default:
    return {};
  }
}

qzVariant::qzVariantListImpl qzVariant::toList() const {
  qzVariantListImpl list;
  if (mType == STRINGLIST) {
    list.reserve(mPayload.mStringList->size());
    for (const std::string& item : *mPayload.mStringList) list.push_back(qzVariant(item));
  } else if (mType == LIST) {
    list = *mPayload.mList;
  }
  return list;
}

qzVariant::qzVariantMapImpl qzVariant::toMap() const {
  return mType == MAP ? *mPayload.mMap : qzVariantMapImpl();
}

bool qzVariant::convertLosslessTo(Type target, qzVariant& out) const {
  if (mType != INTEGER && mType != REAL && mType != STRING && mType != BOOL) return false;
  qzVariant converted;
  switch (target) {
  case INTEGER:
    switch (mType) {
    case INTEGER:
      converted = mPayload.mInteger;
      break;
    case REAL: {
      const double x = mPayload.mReal;
      if (!realFitsInt64(x) || static_cast<double>(static_cast<std::int64_t>(x)) != x) return false;
      converted = static_cast<std::int64_t>(x);
      break;
    }
    case STRING: {
      std::int64_t value = 0;
      if (!impl::ParseWholeInt64(*mPayload.mString, value)) return false;
      converted = value;
      break;
    }
    default:
      converted = std::int64_t(mPayload.mBool ? 1 : 0);
      break;
    }
    break;
  case REAL:
    switch (mType) {
    case INTEGER: {
      const double x = static_cast<double>(mPayload.mInteger);
      if (!realFitsInt64(x) || static_cast<std::int64_t>(x) != mPayload.mInteger) return false;
      converted = x;
      break;
    }
    case REAL:
      converted = mPayload.mReal;
      break;
    case STRING: {
      double value = 0.0;
      if (!impl::ParseWholeDouble(*mPayload.mString, value)) return false;
      converted = value;
      break;
    }
    default:
      converted = mPayload.mBool ? 1.0 : 0.0;
      break;
    }
    break;
  case STRING:
    switch (mType) {
    case INTEGER:
      converted = qzStringUtils::fromInt64(mPayload.mInteger, 1);
      break;
    case REAL:
      converted = qzStringUtils::fromFloat(mPayload.mReal, 3, false);
      break;
    case STRING:
      converted = *mPayload.mString;
      break;
    default:
      converted = mPayload.mBool ? "true" : "false";
      break;
    }
    break;
  case BOOL:
    switch (mType) {
    case INTEGER:
      if (mPayload.mInteger != 0 && mPayload.mInteger != 1) return false;
      converted = mPayload.mInteger == 1;
      break;
    case REAL:
      if (mPayload.mReal != 0.0 && mPayload.mReal != 1.0) return false;
      converted = mPayload.mReal == 1.0;
      break;
    case STRING:
      if (stringIsTrue(*mPayload.mString)) {
        converted = true;
      } else if (stringIsFalse(*mPayload.mString)) {
        converted = false;
      } else {
        return false;
      }
      break;
    default:
      converted = mPayload.mBool;
      break;
    }
    break;
  default:
    return out.mType == target; // nothing to convert into
  }
  out = std::move(converted);
  return true;
}

qzVariant qzVariant::BuildFromString(const std::string& text) {
  std::int64_t integer = 0;
  if (impl::ParseWholeInt64(text, integer)) return qzVariant(integer);
  std::string dotted = text;
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  double real = 0.0;
  if (impl::ParseWholeDouble(dotted, real)) return qzVariant(real);
  return qzVariant(text);
}

// ---------------------------------------------------------------------------
// Comparison

bool qzVariant::operator==(const qzVariant& other) const {
  if (mType != other.mType) return false;
  switch (mType) {
  case UNKNOWN:
    return true;
  case INTEGER:
  case DATETIME:
    return mPayload.mInteger == other.mPayload.mInteger;
  case REAL:
    return mPayload.mReal == other.mPayload.mReal;
  case STRING:
    return *mPayload.mString == *other.mPayload.mString;
  case BOOL:
    return mPayload.mBool == other.mPayload.mBool;
  case STRINGLIST:
    return *mPayload.mStringList == *other.mPayload.mStringList;
  case MAP:
    return *mPayload.mMap == *other.mPayload.mMap;
  case LIST:
    return *mPayload.mList == *other.mPayload.mList;
  case USERDATA:
    if (mPayload.mUserData && other.mPayload.mUserData)
      return mPayload.mUserData->isEqualTo(other.mPayload.mUserData);
    return !mPayload.mUserData && !other.mPayload.mUserData;
  default:
    if (const std::size_t n = arrayLength(mType))
      return std::memcmp(mPayload.mArray, other.mPayload.mArray, n * sizeof(double)) == 0;
    return false;
  }
}

bool qzVariant::operator<(const qzVariant& other) const {
  if (mType != other.mType) return mType < other.mType;
  switch (mType) {
  case INTEGER:
  case DATETIME:
    return mPayload.mInteger < other.mPayload.mInteger;
  case REAL:
    return mPayload.mReal < other.mPayload.mReal;
  case STRING:
    return *mPayload.mString < *other.mPayload.mString;
  case BOOL:
    return !mPayload.mBool && other.mPayload.mBool;
  case STRINGLIST:
    return *mPayload.mStringList < *other.mPayload.mStringList;
  case MAP:
    return *mPayload.mMap < *other.mPayload.mMap;
  case LIST:
    return *mPayload.mList < *other.mPayload.mList;
  case USERDATA:
    return std::less<const UserDataInterface*>()(mPayload.mUserData, other.mPayload.mUserData);
  default:
    // An order on the bit patterns: memcmp compares unsigned bytes.
    if (const std::size_t n = arrayLength(mType))
      return std::memcmp(mPayload.mArray, other.mPayload.mArray, n * sizeof(double)) < 0;
    return false;
  }
}

} // namespace qz

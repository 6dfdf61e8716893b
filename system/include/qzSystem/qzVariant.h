#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Qt's variant, named only: qzSystem does not depend on Qt. The conversion
// into it is defined in JsonQtKit, which every caller of it links.
class QVariant;

namespace qz {

/// The tagged value that carries options, settings, reports, JSON data and
/// structured results between all deliverables: one payload word and one
/// type code. Integers, reals, bools and date-times live in the word; every
/// other payload is one heap object that the variant owns exclusively, copied
/// deeply with the variant and released with it.
///
/// Conversions never fail loudly: an impossible conversion gives the neutral
/// value of the result type. Number parsing always uses the "C" conventions.
///
/// Threads: const operations may run on one variant from several threads at
/// once; a variant that one thread changes must not be touched by another.
class QZSYSTEM_EXPORT qzVariant {
public:
  enum Type : std::int32_t {
    UNKNOWN = 0,
    INTEGER = 1,
    REAL = 2,
    STRING = 3,
    BOOL = 4,
    VEC2D = 5,
    VEC3D = 6,
    VEC4D = 7,
    // 8 is not used.
    STRINGLIST = 9,
    MAP = 10,
    LIST = 11,
    MAT3D = 12,
    MAT4D = 13,
    DATETIME = 14,
    USERDATA = 15
  };

  /// Milliseconds since 1970-01-01 00:00:00 UTC.
  struct DateTime {
    explicit DateTime(std::int64_t msecsSinceEpoch = 0) : mMsecsSinceEpoch(msecsSinceEpoch) {}
    std::int64_t mMsecsSinceEpoch;
  };

  /// Base of application payloads carried by USERDATA variants. The variant
  /// owns the object it holds and copies it with createCopy.
  class QZSYSTEM_EXPORT UserDataInterface {
  public:
    UserDataInterface() = default;
    UserDataInterface(const UserDataInterface&) = default;
    UserDataInterface& operator=(const UserDataInterface&) = default;
    virtual ~UserDataInterface();
    /// A new heap copy, owned by the caller.
    virtual UserDataInterface* createCopy() const = 0;
    virtual bool isEqualTo(const UserDataInterface* other) const = 0;
  };

  class qzVariantMapImpl;
  class qzVariantListImpl;

  // Construction, copying, destruction.
  qzVariant() : mPayload{}, mType(UNKNOWN) {}
  /// The default value of the type; UNKNOWN for 8 and codes outside the table.
  explicit qzVariant(Type type);
  qzVariant(const char* text);
  qzVariant(const std::string& text);
  qzVariant(std::string&& text);
  /// 2, 3, 4, 9 or 16 values give VEC2D, VEC3D, VEC4D, MAT3D, MAT4D; any
  /// other count gives UNKNOWN and nothing is read.
  qzVariant(const float* values, std::size_t count);
  qzVariant(const double* values, std::size_t count);
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  qzVariant(T value) : mType(INTEGER) {
    mPayload.mInteger = static_cast<std::int64_t>(value);
  }
  qzVariant(double value) : mType(REAL) { mPayload.mReal = value; }
  qzVariant(float value) : qzVariant(static_cast<double>(value)) {}
  qzVariant(bool value) : mPayload{}, mType(BOOL) { mPayload.mBool = value; }
  qzVariant(DateTime value) : mType(DATETIME) { mPayload.mInteger = value.mMsecsSinceEpoch; }
  /// Stores data.createCopy().
  qzVariant(const UserDataInterface& data);
  qzVariant(const qzVariantMapImpl& map);
  qzVariant(qzVariantMapImpl&& map);
  qzVariant(const qzVariantListImpl& list);
  qzVariant(qzVariantListImpl&& list);

  qzVariant(const qzVariant& other);
  qzVariant(qzVariant&& moved) noexcept : mPayload(moved.mPayload), mType(moved.mType) {
    moved.mPayload.mInteger = 0;
    moved.mType = UNKNOWN;
  }
  ~qzVariant() {
    if (ownsHeapPayload(mType)) clear();
  }

  /// Copies the source before releasing the own payload, so the source may
  /// live inside this variant's own map or list.
  qzVariant& operator=(const qzVariant& other);
  qzVariant& operator=(qzVariant&& other) noexcept;
  qzVariant& operator=(const char* text);
  qzVariant& operator=(const std::string& text);
  qzVariant& operator=(std::string&& text);
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  qzVariant& operator=(T value) {
    return *this = qzVariant(value);
  }
  qzVariant& operator=(double value) { return *this = qzVariant(value); }
  qzVariant& operator=(bool value) { return *this = qzVariant(value); }
  qzVariant& operator=(DateTime value) { return *this = qzVariant(value); }
  qzVariant& operator=(const UserDataInterface& data);
  qzVariant& operator=(const qzVariantMapImpl& map);
  qzVariant& operator=(qzVariantMapImpl&& map);
  qzVariant& operator=(const qzVariantListImpl& list);
  qzVariant& operator=(qzVariantListImpl&& list);

  void swap(qzVariant& other) noexcept {
    std::swap(mPayload, other.mPayload);
    std::swap(mType, other.mType);
  }

  // Type inspection and change.
  Type getType() const { return mType; }
  std::string getTypeAsString() const;
  bool isNull() const { return mType == UNKNOWN; }
  bool isNumeric() const { return mType == INTEGER || mType == REAL; }
  /// Releases the payload, then holds the default value of type.
  qzVariant& setType(Type type);
  /// Releases the payload; the variant becomes UNKNOWN.
  void clear();

  // Payload accessors: the type is not checked, test getType first.
  const std::string& getString() const { return *mPayload.mString; }
  std::string& editString() { return *mPayload.mString; }
  const std::vector<std::string>& getStringList() const { return *mPayload.mStringList; }
  std::vector<std::string>& editStringList() { return *mPayload.mStringList; }
  const qzVariantMapImpl& getMap() const { return *mPayload.mMap; }
  qzVariantMapImpl& editMap() { return *mPayload.mMap; }
  const qzVariantListImpl& getList() const { return *mPayload.mList; }
  qzVariantListImpl& editList() { return *mPayload.mList; }
  const double* getVec2d() const { return mPayload.mArray; }
  const double* getVec3d() const { return mPayload.mArray; }
  const double* getVec4d() const { return mPayload.mArray; }
  const double* getMat3d() const { return mPayload.mArray; }
  const double* getMat4d() const { return mPayload.mArray; }
  /// The object of a USERDATA variant, possibly null; owned by the variant.
  const UserDataInterface* getUserData() const { return mPayload.mUserData; }
  UserDataInterface* editUserData() { return mPayload.mUserData; }

  // Conversions; none changes the variant.
  bool toBool() const;
  std::int64_t toInteger() const;
  /// A quiet NaN for types without a numeric reading.
  double toReal() const;
  DateTime toDateTime() const;
  std::string toString() const;
  std::vector<std::string> toStringList() const;
  qzVariantListImpl toList() const;
  qzVariantMapImpl toMap() const;
  /// Replaces `target` by this value as Qt holds it: INTEGER as qlonglong,
  /// REAL as double, STRING (up to its first zero byte) and STRINGLIST
  /// decoded from UTF-8, BOOL, the vectors as lists of doubles, MAP and LIST
  /// converted element by element; the matrices, DATETIME, USERDATA and
  /// UNKNOWN give an invalid QVariant. Defined in JsonQtKit.
  void toQVariant(QVariant& target) const;
  /// Converts among INTEGER, REAL, STRING and BOOL only when the value
  /// survives the change; false leaves out untouched.
  bool convertLosslessTo(Type target, qzVariant& out) const;
  /// INTEGER when the text is wholly an integer, else REAL when it is wholly
  /// a number once commas are read as full stops, else STRING.
  static qzVariant BuildFromString(const std::string& text);

  // Comparison: different types are never equal and order by type code.
  bool operator==(const qzVariant& other) const;
  bool operator!=(const qzVariant& other) const { return !(*this == other); }
  bool operator<(const qzVariant& other) const;

private:
  static constexpr bool ownsHeapPayload(Type type) {
    return type == STRING || (type >= VEC2D && type <= VEC4D) ||
           (type >= STRINGLIST && type <= MAT4D) || type == USERDATA;
  }
  /// Releases the payload and zeroes the word; the caller sets the type.
  QZSYSTEM_NO_EXPORT void destroy();

  union Payload {
    std::int64_t mInteger;
    double mReal;
    bool mBool;
    std::string* mString;
    double* mArray;
    std::vector<std::string>* mStringList;
    qzVariantMapImpl* mMap;
    qzVariantListImpl* mList;
    UserDataInterface* mUserData;
  };

  Payload mPayload;
  Type mType;
};

inline void swap(qzVariant& a, qzVariant& b) noexcept { a.swap(b); }

} // namespace qz

// The containers are part of the value: whoever includes the variant can use
// its maps and lists.
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

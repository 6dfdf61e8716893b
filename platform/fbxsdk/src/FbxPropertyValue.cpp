/*
 * Stores one property value in a variant and converts it on the way in and out. Types fall into
 * kinds, and each kind has one variant alternative, chosen in the constructor and kept by every
 * set. Numbers convert freely among signed, unsigned and real kinds: visitNumber reads the
 * caller's value, clampTo fits it to a range and storeNumber writes it out. Other kinds must match
 * exactly. Callers pass untyped pointers, so the type given with each must describe the memory it
 * points to.
 */
#include "FbxPropertyValue.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

enum class Kind { None, Signed, Unsigned, Real, Double2, Double3, Double4, Double4x4, Text };

// Decides both the variant alternative and what converts to what. A new type needs a case here,
// and a numeric one also in visitNumber and storeNumber.
Kind kindOf(EFbxType type) {
  switch (type) {
  case eFbxChar:
  case eFbxShort:
  case eFbxInt:
  case eFbxLongLong:
  case eFbxBool:
  case eFbxEnum:
  case eFbxTime:
    return Kind::Signed;
  case eFbxUChar:
  case eFbxUShort:
  case eFbxUInt:
  case eFbxULongLong:
    return Kind::Unsigned;
  case eFbxHalfFloat:
  case eFbxFloat:
  case eFbxDouble:
    return Kind::Real;
  case eFbxDouble2:
    return Kind::Double2;
  case eFbxDouble3:
    return Kind::Double3;
  case eFbxDouble4:
    return Kind::Double4;
  case eFbxDouble4x4:
    return Kind::Double4x4;
  case eFbxString:
    return Kind::Text;
  default:
    return Kind::None;
  }
}

bool isNumber(Kind kind) { return kind == Kind::Signed || kind == Kind::Unsigned || kind == Kind::Real; }

// A number converted to T without undefined behaviour: out-of-range values
// are clamped, NaN gives 0.
template <class T, class S> T clampTo(S value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value != S(0);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(value);
  } else if constexpr (std::is_floating_point_v<S>) {
    // NaN fails every comparison, so it would slip past the range checks below into an undefined
    // cast.
    if (std::isnan(value)) return T(0);
    if (value <= static_cast<S>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
    // The comparison includes equality because the maximum can round up: for int64 it becomes 2^63
    // as a double, which is itself out of range.
    if (value >= static_cast<S>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
  } else if constexpr (std::is_signed_v<S> == std::is_signed_v<T>) {
    // The size test guards against a limit that does not fit S. For a short 5 going into an int,
    // the int maximum cast to short is -1, and 5 > -1 alone would clamp wrongly.
    if (value < static_cast<S>(std::numeric_limits<T>::lowest()) && sizeof(S) > sizeof(T))
      return std::numeric_limits<T>::lowest();
    if (value > static_cast<S>(std::numeric_limits<T>::max()) && sizeof(S) > sizeof(T))
      return std::numeric_limits<T>::max();
    return static_cast<T>(value);
  } else if constexpr (std::is_signed_v<S>) {
    // Signed into unsigned.
    if (value < 0) return T(0);
    using U = std::make_unsigned_t<S>;
    const U magnitude = static_cast<U>(value);
    // The sign is gone by now, so the comparison is purely unsigned: 300 into an unsigned char
    // gives 255, while -5 has already returned 0.
    if (sizeof(U) > sizeof(T) && magnitude > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
    return static_cast<T>(magnitude);
  } else {
    // Unsigned into signed.
    using U = std::make_unsigned_t<T>;
    // Only the upper limit can be exceeded. If S is narrower than T, the cast limit becomes the
    // largest S, which no value exceeds.
    if (value > static_cast<S>(static_cast<U>(std::numeric_limits<T>::max()))) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
  }
}

// Reads the C++ value of type `type` at `in` and hands it to `f`.
template <class F> bool visitNumber(const void* in, EFbxType type, F&& f) {
  switch (type) {
  case eFbxChar:
    f(*static_cast<const char*>(in));
    return true;
  case eFbxUChar:
    f(*static_cast<const unsigned char*>(in));
    return true;
  case eFbxShort:
    f(*static_cast<const short*>(in));
    return true;
  case eFbxUShort:
    f(*static_cast<const unsigned short*>(in));
    return true;
  case eFbxInt:
  case eFbxEnum:
    f(*static_cast<const int*>(in));
    return true;
  case eFbxUInt:
    f(*static_cast<const unsigned int*>(in));
    return true;
  case eFbxLongLong:
  case eFbxTime:
    f(*static_cast<const std::int64_t*>(in));
    return true;
  case eFbxULongLong:
    f(*static_cast<const std::uint64_t*>(in));
    return true;
  case eFbxBool:
    // A bool is handed over as a signed 0 or 1, so f needs no bool case.
    f(static_cast<std::int64_t>(*static_cast<const bool*>(in) ? 1 : 0));
    return true;
  // Half floats are exchanged with callers as ordinary floats.
  case eFbxHalfFloat:
  case eFbxFloat:
    f(*static_cast<const float*>(in));
    return true;
  case eFbxDouble:
    f(*static_cast<const double*>(in));
    return true;
  default:
    return false;
  }
}

// Writes exactly the C++ type that belongs to `type`, so `out` must point to one; an enum is
// written as an int. For a type that is not a number it returns false and leaves `out` alone.
template <class S> bool storeNumber(S value, void* out, EFbxType type) {
  switch (type) {
  case eFbxChar:
    *static_cast<char*>(out) = clampTo<char>(value);
    return true;
  case eFbxUChar:
    *static_cast<unsigned char*>(out) = clampTo<unsigned char>(value);
    return true;
  case eFbxShort:
    *static_cast<short*>(out) = clampTo<short>(value);
    return true;
  case eFbxUShort:
    *static_cast<unsigned short*>(out) = clampTo<unsigned short>(value);
    return true;
  case eFbxInt:
  case eFbxEnum:
    *static_cast<int*>(out) = clampTo<int>(value);
    return true;
  case eFbxUInt:
    *static_cast<unsigned int*>(out) = clampTo<unsigned int>(value);
    return true;
  case eFbxLongLong:
  case eFbxTime:
    *static_cast<std::int64_t*>(out) = clampTo<std::int64_t>(value);
    return true;
  case eFbxULongLong:
    *static_cast<std::uint64_t*>(out) = clampTo<std::uint64_t>(value);
    return true;
  case eFbxBool:
    *static_cast<bool*>(out) = clampTo<bool>(value);
    return true;
  case eFbxHalfFloat:
  case eFbxFloat:
    *static_cast<float*>(out) = clampTo<float>(value);
    return true;
  case eFbxDouble:
    *static_cast<double*>(out) = clampTo<double>(value);
    return true;
  default:
    return false;
  }
}

} // namespace

// Starts at zero or empty. The alternative set here must fit the kind, because get reads it with
// std::get, which throws on a mismatch.
FbxPropertyValue::FbxPropertyValue(EFbxType type) : mType(type) {
  switch (kindOf(type)) {
  case Kind::Signed:
    mValue = std::int64_t(0);
    break;
  case Kind::Unsigned:
    mValue = std::uint64_t(0);
    break;
  case Kind::Real:
    mValue = 0.0;
    break;
  case Kind::Double2:
    mValue = FbxDouble2();
    break;
  case Kind::Double3:
    mValue = FbxDouble3();
    break;
  case Kind::Double4:
    mValue = FbxDouble4(0, 0, 0, 0);
    break;
  case Kind::Double4x4:
    mValue = FbxDouble4x4();
    break;
  case Kind::Text:
    mValue = std::string();
    break;
  // The variant stays at monostate, its first alternative.
  case Kind::None:
    break;
  }
}

bool FbxPropertyValue::get(void* out, EFbxType requested) const {
  const Kind want = kindOf(requested);
  const Kind have = kindOf(mType);
  // Any numeric type can be read as any other. The stored alternative picks the source type, so a
  // stored -1 read as an unsigned int gives 0 and a stored 2.7 read as an int gives 2.
  if (isNumber(want) && isNumber(have)) {
    if (const auto* s = std::get_if<std::int64_t>(&mValue)) return storeNumber(*s, out, requested);
    if (const auto* u = std::get_if<std::uint64_t>(&mValue)) return storeNumber(*u, out, requested);
    return storeNumber(std::get<double>(mValue), out, requested);
  }
  // Past the numbers nothing converts: a Double3 cannot be read as a Double4, nor a string as a
  // number.
  if (want != have) return false;
  switch (want) {
  case Kind::Double2:
    *static_cast<FbxDouble2*>(out) = std::get<FbxDouble2>(mValue);
    return true;
  case Kind::Double3:
    *static_cast<FbxDouble3*>(out) = std::get<FbxDouble3>(mValue);
    return true;
  case Kind::Double4:
    *static_cast<FbxDouble4*>(out) = std::get<FbxDouble4>(mValue);
    return true;
  case Kind::Double4x4:
    *static_cast<FbxDouble4x4*>(out) = std::get<FbxDouble4x4>(mValue);
    return true;
  case Kind::Text:
    *static_cast<FbxString*>(out) = FbxString(std::get<std::string>(mValue));
    return true;
  default:
    return false;
  }
}

// The property keeps its own type whatever is given. A failed call leaves the old value in place.
bool FbxPropertyValue::set(const void* in, EFbxType given) {
  const Kind have = kindOf(mType);
  const Kind with = kindOf(given);
  if (isNumber(have) && isNumber(with)) {
    // Needed only by the default branch below, where the type is already as wide as its storage.
    const EFbxType storedAs = have == Kind::Signed ? eFbxLongLong : have == Kind::Unsigned ? eFbxULongLong : eFbxDouble;
    return visitNumber(in, given, [&](auto value) {
      // Convert into the property's own type first, so that a float
      // property keeps float values and a bool property 0 or 1.
      switch (mType) {
      case eFbxFloat:
      case eFbxHalfFloat:
        // Rounding through float means 0.1 is kept as about 0.100000001, the same number a float
        // reader gets back.
        mValue = static_cast<double>(clampTo<float>(value));
        break;
      case eFbxBool:
        // Any nonzero number counts as true, so 0.5 is stored as 1 and not truncated to 0.
        mValue = std::int64_t(clampTo<bool>(value) ? 1 : 0);
        break;
      case eFbxChar:
        mValue = static_cast<std::int64_t>(clampTo<char>(value));
        break;
      case eFbxShort:
        mValue = static_cast<std::int64_t>(clampTo<short>(value));
        break;
      case eFbxInt:
      case eFbxEnum:
        mValue = static_cast<std::int64_t>(clampTo<int>(value));
        break;
      case eFbxUChar:
        // Clamped to the narrow type and then widened for storage: setting 300 stores 255, and
        // later reads in any type see 255.
        mValue = static_cast<std::uint64_t>(clampTo<unsigned char>(value));
        break;
      case eFbxUShort:
        mValue = static_cast<std::uint64_t>(clampTo<unsigned short>(value));
        break;
      case eFbxUInt:
        mValue = static_cast<std::uint64_t>(clampTo<unsigned int>(value));
        break;
      // Reached by the 64-bit integers, time and double.
      default:
        if (storedAs == eFbxLongLong)
          mValue = clampTo<std::int64_t>(value);
        else if (storedAs == eFbxULongLong)
          mValue = clampTo<std::uint64_t>(value);
        else
          mValue = clampTo<double>(value);
      }
    });
  }
  if (have != with) return false;
  switch (have) {
  case Kind::Double2:
    mValue = *static_cast<const FbxDouble2*>(in);
    return true;
  case Kind::Double3:
    mValue = *static_cast<const FbxDouble3*>(in);
    return true;
  case Kind::Double4:
    mValue = *static_cast<const FbxDouble4*>(in);
    return true;
  case Kind::Double4x4:
    mValue = *static_cast<const FbxDouble4x4*>(in);
    return true;
  case Kind::Text:
    mValue = static_cast<const FbxString*>(in)->str();
    return true;
  default:
    return false;
  }
}

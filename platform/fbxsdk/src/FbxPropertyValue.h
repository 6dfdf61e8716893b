#pragma once

#include <fbxsdk/FbxDataType.h>

#include <cstdint>
#include <string>
#include <variant>

/// The value of one property, held in the form of its EFbxType: signed
/// integers (and bool, enum, time) as int64, unsigned ones as uint64,
/// floating types as double (float values rounded to float when stored),
/// vectors, the 4x4 matrix and strings as themselves. Types the stand-in
/// does not store (reference, blob, distance, date-time, undefined) hold
/// nothing, and every get and set on them fails.
class FbxPropertyValue {
public:
  explicit FbxPropertyValue(EFbxType type);

  EFbxType type() const { return mType; }
  /// Writes the value as the C++ type of `requested` into `out`; false when
  /// it does not convert. Numbers outside the requested type's range are
  /// clamped to it (NaN gives 0).
  bool get(void* out, EFbxType requested) const;
  bool set(const void* in, EFbxType given);

private:
  using Value = std::variant<std::monostate, std::int64_t, std::uint64_t, double, FbxDouble2, FbxDouble3, FbxDouble4,
                             FbxDouble4x4, std::string>;

  EFbxType mType;
  Value mValue;
};

/*
 * Describes property values on two levels: a number for the storage type, and a descriptor that
 * pairs that number with a type name. Several descriptors share one storage type and differ only
 * in name, so comparing descriptors is stricter than comparing their numbers. The ready-made
 * descriptors are compile-time constants. A separate template maps a C++ type to the storage
 * number alone, so typed access can be matched against a descriptor's number but not its name.
 */
#pragma once

#include <fbxsdk/FbxString.h>
#include <fbxsdk/FbxVectors.h>

#include <cstdint>
#include <cstring>

/// The value types a property can hold. The numbers cross the interface
/// (callers compare `GetType()` with them) and never change.
enum EFbxType : int {
  eFbxUndefined = 0,
  eFbxChar = 1,
  eFbxUChar = 2,
  eFbxShort = 3,
  eFbxUShort = 4,
  eFbxUInt = 5,
  eFbxLongLong = 6,
  eFbxULongLong = 7,
  eFbxHalfFloat = 8,
  eFbxBool = 9,
  eFbxInt = 10,
  eFbxFloat = 11,
  eFbxDouble = 12,
  eFbxDouble2 = 13,
  eFbxDouble3 = 14,
  eFbxDouble4 = 15,
  eFbxDouble4x4 = 16,
  eFbxEnum = 17,
  eFbxString = 18,
  eFbxTime = 19,
  eFbxReference = 20,
  eFbxBlob = 21,
  eFbxDistance = 22,
  eFbxDateTime = 23,
  // One past the highest type number, 23, so it bounds the range and is not a value type itself.
  eFbxTypeCount = 24
};

/// The data type of a property: its value type and the type name written to
/// files ("Color" and "Vector3D" both hold three doubles). A plain value.
class FbxDataType {
public:
  constexpr FbxDataType() = default;
  // Keeps the pointer, not a copy of the text, so the name must outlive every copy of the
  // descriptor. The constants below pass string literals, which last for the whole run.
  constexpr FbxDataType(EFbxType type, const char* name) : mType(type), mName(name) {}

  constexpr EFbxType GetType() const { return mType; }
  constexpr const char* GetName() const { return mName; }
  // Looks at the value type only; the name plays no part.
  constexpr bool Valid() const { return mType != eFbxUndefined; }
  // Both parts must match, and the name is compared by its text, case included. FbxColor3DT and
  // FbxDouble3DT both hold eFbxDouble3, yet "Color" differs from "Vector3D", so this gives false.
  // Compare GetType() when only the storage matters. Neither name may be null, because strcmp
  // reads both.
  bool Is(const FbxDataType& other) const { return mType == other.mType && std::strcmp(mName, other.mName) == 0; }
  bool operator==(const FbxDataType& other) const { return Is(other); }

private:
  EFbxType mType = eFbxUndefined;
  // Non-null by default, so Is can also compare default-constructed descriptors.
  const char* mName = "";
};

inline constexpr FbxDataType FbxUndefinedDT{eFbxUndefined, ""};
inline constexpr FbxDataType FbxCharDT{eFbxChar, "Char"};
inline constexpr FbxDataType FbxUCharDT{eFbxUChar, "UChar"};
inline constexpr FbxDataType FbxShortDT{eFbxShort, "Short"};
inline constexpr FbxDataType FbxUShortDT{eFbxUShort, "UShort"};
inline constexpr FbxDataType FbxUIntDT{eFbxUInt, "UInt"};
inline constexpr FbxDataType FbxLongLongDT{eFbxLongLong, "LongLong"};
inline constexpr FbxDataType FbxULongLongDT{eFbxULongLong, "ULongLong"};
inline constexpr FbxDataType FbxHalfFloatDT{eFbxHalfFloat, "HalfFloat"};
inline constexpr FbxDataType FbxBoolDT{eFbxBool, "bool"};
inline constexpr FbxDataType FbxIntDT{eFbxInt, "int"};
inline constexpr FbxDataType FbxFloatDT{eFbxFloat, "float"};
inline constexpr FbxDataType FbxDoubleDT{eFbxDouble, "double"};
inline constexpr FbxDataType FbxDouble2DT{eFbxDouble2, "Vector2D"};
inline constexpr FbxDataType FbxDouble3DT{eFbxDouble3, "Vector3D"};
inline constexpr FbxDataType FbxDouble4DT{eFbxDouble4, "Vector4D"};
inline constexpr FbxDataType FbxDouble4x4DT{eFbxDouble4x4, "matrix4x4"};
// Distinct from FbxIntDT in its number too: FbxTypeOf<int> gives eFbxInt, 10, while this holds
// eFbxEnum, 17.
inline constexpr FbxDataType FbxEnumDT{eFbxEnum, "enum"};
inline constexpr FbxDataType FbxStringDT{eFbxString, "KString"};
inline constexpr FbxDataType FbxTimeDT{eFbxTime, "KTime"};
// Named kinds of the types above that objects use for their own properties.
inline constexpr FbxDataType FbxColor3DT{eFbxDouble3, "Color"};
// Not equal to FbxDouble3DT, whose name is "Vector3D".
inline constexpr FbxDataType FbxVectorDT{eFbxDouble3, "Vector"};
inline constexpr FbxDataType FbxNumberDT{eFbxDouble, "Number"};
inline constexpr FbxDataType FbxLocalTranslationDT{eFbxDouble3, "Lcl Translation"};
inline constexpr FbxDataType FbxLocalRotationDT{eFbxDouble3, "Lcl Rotation"};
inline constexpr FbxDataType FbxLocalScalingDT{eFbxDouble3, "Lcl Scaling"};
// Stored as a double, not a bool, so its type matches FbxTypeOf<double>.
inline constexpr FbxDataType FbxVisibilityDT{eFbxDouble, "Visibility"};

/// The EFbxType of a C++ value type, for FbxProperty::Get and Set.
template <class T> struct FbxTypeOf;
// The primary template has no definition, so using a C++ type without a specialization fails to
// compile.
template <> struct FbxTypeOf<bool> { static constexpr EFbxType value = eFbxBool; };
template <> struct FbxTypeOf<char> { static constexpr EFbxType value = eFbxChar; };
// char and signed char are distinct types in C++, so each needs its own entry.
template <> struct FbxTypeOf<signed char> { static constexpr EFbxType value = eFbxChar; };
template <> struct FbxTypeOf<unsigned char> { static constexpr EFbxType value = eFbxUChar; };
template <> struct FbxTypeOf<short> { static constexpr EFbxType value = eFbxShort; };
template <> struct FbxTypeOf<unsigned short> { static constexpr EFbxType value = eFbxUShort; };
template <> struct FbxTypeOf<int> { static constexpr EFbxType value = eFbxInt; };
template <> struct FbxTypeOf<unsigned int> { static constexpr EFbxType value = eFbxUInt; };
// Where std::int64_t is long, as on 64-bit Linux, FbxLongLong and FbxInt64 resolve through this
// entry.
template <> struct FbxTypeOf<long> { static constexpr EFbxType value = eFbxLongLong; };
template <> struct FbxTypeOf<unsigned long> { static constexpr EFbxType value = eFbxULongLong; };
template <> struct FbxTypeOf<float> { static constexpr EFbxType value = eFbxFloat; };
template <> struct FbxTypeOf<double> { static constexpr EFbxType value = eFbxDouble; };
template <> struct FbxTypeOf<FbxDouble2> { static constexpr EFbxType value = eFbxDouble2; };
// Colors, vectors and local transformations all land here; the C++ type cannot tell them apart.
template <> struct FbxTypeOf<FbxDouble3> { static constexpr EFbxType value = eFbxDouble3; };
template <> struct FbxTypeOf<FbxDouble4> { static constexpr EFbxType value = eFbxDouble4; };
template <> struct FbxTypeOf<FbxDouble4x4> { static constexpr EFbxType value = eFbxDouble4x4; };
template <> struct FbxTypeOf<FbxString> { static constexpr EFbxType value = eFbxString; };

using FbxBool = bool;
using FbxInt = int;
using FbxUInt = unsigned int;
using FbxLongLong = std::int64_t;
using FbxULongLong = std::uint64_t;
using FbxInt64 = std::int64_t;
using FbxUInt64 = std::uint64_t;
using FbxFloat = float;
using FbxDouble = double;

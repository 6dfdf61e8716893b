/*
 * Maps each plain type that may travel in the object stream to a component type, a component count
 * and a name, all fixed at compile time. The primary template is declared but never defined, so a
 * type counts as a stream value exactly when a specialisation exists. One macro writes the
 * specialisations and checks each type's layout as it does so, then is undefined at the end.
 */
#pragma once

#include <Wm4/ColorRGB.h>
#include <Wm4/ColorRGBA.h>
#include <Wm4/Matrix2.h>
#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>
#include <Wm4/Plane3.h>
#include <Wm4/Quaternion.h>
#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

#include <cstdint>
#include <type_traits>

namespace qz {

/// How a plain value travels in the object stream: kComponents components of
/// type Component, in memory order, each little-endian. kName names the type
/// in the messages about damaged streams. Only the types specialised here can
/// be read and written as values (qzStreamValue).
template <class T> struct qzStreamValueTraits;

// For a type without a specialisation the traits are incomplete, so the test gives false instead
// of a compile error. The match is on the exact type: bool, enums and const-qualified types do not
// satisfy it.
template <class T>
concept qzStreamValue = requires {
  typename qzStreamValueTraits<T>::Component;
  qzStreamValueTraits<T>::kComponents;
};

namespace detail {
template <class C, int N> struct qzStreamComponents {
  using Component = C;
  static constexpr int kComponents = N;
};
} // namespace detail

// The assertion stops the build if a type has padding, extra members or a virtual table, since its
// bytes would then not be just its components. Wm4::Vector3<float> passes with 12 == 4 * 3.
#define QZ_STREAM_VALUE(Type, ComponentType, Count, Name)                                          \
  template <> struct qzStreamValueTraits<Type> : detail::qzStreamComponents<ComponentType, Count> { \
    static constexpr const char* kName = Name;                                                     \
  };                                                                                               \
  static_assert(sizeof(Type) == sizeof(ComponentType) * (Count) &&                                 \
                std::is_trivially_copyable_v<Type>)

// char, signed char and unsigned char are three distinct types in C++, so each needs its own
// entry.
QZ_STREAM_VALUE(char, char, 1, "char");
QZ_STREAM_VALUE(signed char, signed char, 1, "int8");
QZ_STREAM_VALUE(unsigned char, unsigned char, 1, "uint8");
QZ_STREAM_VALUE(std::int16_t, std::int16_t, 1, "int16");
QZ_STREAM_VALUE(std::uint16_t, std::uint16_t, 1, "uint16");
QZ_STREAM_VALUE(std::int32_t, std::int32_t, 1, "int32");
QZ_STREAM_VALUE(std::uint32_t, std::uint32_t, 1, "uint32");
QZ_STREAM_VALUE(std::int64_t, std::int64_t, 1, "int64");
QZ_STREAM_VALUE(std::uint64_t, std::uint64_t, 1, "uint64");
QZ_STREAM_VALUE(float, float, 1, "float");
QZ_STREAM_VALUE(double, double, 1, "double");
QZ_STREAM_VALUE(Wm4::Vector2<float>, float, 2, "Vector2f");
QZ_STREAM_VALUE(Wm4::Vector2<double>, double, 2, "Vector2d");
QZ_STREAM_VALUE(Wm4::Vector3<float>, float, 3, "Vector3f");
QZ_STREAM_VALUE(Wm4::Vector3<double>, double, 3, "Vector3d");
QZ_STREAM_VALUE(Wm4::Vector4<float>, float, 4, "Vector4f");
QZ_STREAM_VALUE(Wm4::Vector4<double>, double, 4, "Vector4d");
QZ_STREAM_VALUE(Wm4::Quaternion<float>, float, 4, "Quaternionf");
QZ_STREAM_VALUE(Wm4::Quaternion<double>, double, 4, "Quaterniond");
QZ_STREAM_VALUE(Wm4::Plane3<float>, float, 4, "Plane3f");
QZ_STREAM_VALUE(Wm4::Plane3<double>, double, 4, "Plane3d");
QZ_STREAM_VALUE(Wm4::Matrix2<float>, float, 4, "Matrix2f");
QZ_STREAM_VALUE(Wm4::Matrix2<double>, double, 4, "Matrix2d");
// Nine components without row padding: 36 bytes for float, 72 for double.
QZ_STREAM_VALUE(Wm4::Matrix3<float>, float, 9, "Matrix3f");
QZ_STREAM_VALUE(Wm4::Matrix3<double>, double, 9, "Matrix3d");
QZ_STREAM_VALUE(Wm4::Matrix4<float>, float, 16, "Matrix4f");
QZ_STREAM_VALUE(Wm4::Matrix4<double>, double, 16, "Matrix4d");
QZ_STREAM_VALUE(Wm4::ColorRGB, float, 3, "ColorRGB");
QZ_STREAM_VALUE(Wm4::ColorRGBA, float, 4, "ColorRGBA");

#undef QZ_STREAM_VALUE

} // namespace qz

#pragma once

#include <cstdint>

namespace kal {

/// A 32-bit id: the value in the low 30 bits, a kind tag in the high 2
/// bits, set by whoever makes the id. Equality looks at the whole word,
/// order at the value only; arithmetic wraps the value and keeps the kind.
union BaseId {
  static constexpr std::uint32_t kValueMask = 0x3FFFFFFFu;
  static constexpr std::uint32_t kKindMask = 0xC0000000u;

  std::uint32_t mId;

  constexpr BaseId(std::uint32_t word = 0) : mId(word) {}

  constexpr std::uint32_t getValue() const { return mId & kValueMask; }
  constexpr std::uint32_t getKind() const { return mId >> 30; }

  constexpr bool operator==(const BaseId& other) const { return mId == other.mId; }
  constexpr bool operator!=(const BaseId& other) const { return mId != other.mId; }
  constexpr bool operator<(const BaseId& other) const { return getValue() < other.getValue(); }
  constexpr BaseId& operator++() {
    mId = ((mId + 1u) & kValueMask) | (mId & kKindMask);
    return *this;
  }
  /// Adds the other's whole word to the value.
  constexpr BaseId& operator+=(const BaseId& other) {
    mId = ((mId + other.mId) & kValueMask) | (mId & kKindMask);
    return *this;
  }
};

/// A geometric instance of the display: equality on the whole word, order on
/// the low 30 bits, as BaseId.
struct qzDMGeometricInstanceId {
  static const qzDMGeometricInstanceId null;

  std::uint32_t mId = 0;

  constexpr qzDMGeometricInstanceId(std::uint32_t word = 0) : mId(word) {}
  constexpr bool operator==(const qzDMGeometricInstanceId& other) const { return mId == other.mId; }
  constexpr bool operator!=(const qzDMGeometricInstanceId& other) const { return mId != other.mId; }
  constexpr bool operator<(const qzDMGeometricInstanceId& other) const {
    return (mId & BaseId::kValueMask) < (other.mId & BaseId::kValueMask);
  }
};
inline constexpr qzDMGeometricInstanceId qzDMGeometricInstanceId::null{0};

/// A material, ordered by its unsigned value.
struct MaterialId {
  static const MaterialId null;
  static const MaterialId defaultMaterial;

  std::uint32_t mId = 0;

  constexpr MaterialId(std::uint32_t word = 0) : mId(word) {}
  constexpr bool operator==(const MaterialId& other) const { return mId == other.mId; }
  constexpr bool operator!=(const MaterialId& other) const { return mId != other.mId; }
  constexpr bool operator<(const MaterialId& other) const { return mId < other.mId; }
};
inline constexpr MaterialId MaterialId::null{0};
inline constexpr MaterialId MaterialId::defaultMaterial{1};

} // namespace kal

#pragma once

// The base of the values the grammar hands between its actions. A kind is
// a bit pattern: one bit tells the family (node body, node, field value),
// the whole code the class.

#include <cstdint>

namespace qz {

namespace ParseKind {
constexpr std::uint32_t kNodeBody = 0x10000000;
constexpr std::uint32_t kNode = 0x20000000;
constexpr std::uint32_t kFieldValue = 0x40000000;
constexpr std::uint32_t kNumbers = 0x40000000;
constexpr std::uint32_t kStrings = 0x40000001;
constexpr std::uint32_t kBool = 0x40000002;
constexpr std::uint32_t kNodeArray = 0x40000004;
} // namespace ParseKind

struct tParseElement {
  explicit tParseElement(std::uint32_t kind) : mKind(kind) {}
  virtual ~tParseElement() = default;
  tParseElement(const tParseElement&) = delete;
  tParseElement& operator=(const tParseElement&) = delete;

  bool is(std::uint32_t kind) const { return mKind == kind; }
  bool has(std::uint32_t bit) const { return (mKind & bit) != 0; }

  std::uint32_t mKind;
};

} // namespace qz

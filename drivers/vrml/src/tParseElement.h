#pragma once

// The values the grammar hands between its actions. A kind is a bit
// pattern: one bit tells the family (node body, node, field value), the
// whole code the class.

#include "tNodeItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

/// A field value; the name is set when the value is given to a field.
struct tNodeBodyElement : tParseElement {
  using tParseElement::tParseElement;
  std::string mFieldName;
};

/// Only integers (every number written as one) or only floats: the first
/// float turns the integers so far into floats.
struct tNumericArrayElement : tNodeBodyElement {
  tNumericArrayElement() : tNodeBodyElement(ParseKind::kNumbers) {}
  std::size_t size() const { return mAllIntegers ? mIntegers.size() : mFloats.size(); }
  float at(std::size_t i) const { return mAllIntegers ? float(mIntegers[i]) : mFloats[i]; }

  std::vector<float> mFloats;
  std::vector<std::int64_t> mIntegers;
  bool mAllIntegers = true;
};

struct tStringArrayElement : tNodeBodyElement {
  tStringArrayElement() : tNodeBodyElement(ParseKind::kStrings) {}
  std::vector<std::string> mStrings;
};

struct tBoolElement : tNodeBodyElement {
  explicit tBoolElement(bool value) : tNodeBodyElement(ParseKind::kBool), mValue(value) {}
  bool mValue;
};

struct tNodeDeclaration : tParseElement {
  using tParseElement::tParseElement;
};

/// One built node: its item, or none.
struct tNode : tNodeDeclaration {
  explicit tNode(std::unique_ptr<tNodeItem> item)
      : tNodeDeclaration(ParseKind::kNode), mItem(std::move(item)) {}
  std::unique_ptr<tNodeItem> mItem;
};

struct tNodeArray : tNodeBodyElement {
  tNodeArray() : tNodeBodyElement(ParseKind::kNodeArray) {}
  std::vector<std::unique_ptr<tNode>> mNodes;
};

struct tNodeBody : tParseElement {
  tNodeBody() : tParseElement(ParseKind::kNodeBody) {}
  std::vector<std::unique_ptr<tNodeBodyElement>> mValues;
};

} // namespace qz

#pragma once

#include "tNodeBodyElement.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz {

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

} // namespace qz

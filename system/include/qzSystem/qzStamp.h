#pragma once

#include <cstdint>

namespace qz {

class StampGenerator;

/// An opaque, totally ordered sequence value telling which of two states is
/// more recent. Value 0 is the invalid stamp; generators start at 1.
/// Stamps are plain values: copy them freely, compare them from any thread.
class Stamp {
public:
  static Stamp Invalid() { return Stamp(0); }

  bool isValid() const { return mValue != 0; }
  bool operator==(Stamp other) const { return mValue == other.mValue; }
  bool operator<(Stamp other) const { return mValue < other.mValue; }
  bool operator>(Stamp other) const { return mValue > other.mValue; }
  bool isMoreRecentThan(Stamp other) const { return *this > other; }

private:
  friend class StampGenerator;
  explicit Stamp(std::uint64_t value) : mValue(value) {}

  std::uint64_t mValue;
};

} // namespace qz

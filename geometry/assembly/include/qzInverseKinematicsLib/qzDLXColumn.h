#pragma once

#include <cstdint>

/// One column of qz2SATSolverV2: its two rows, a word holding the
/// constraint id (low 30 bits), active (bit 30) and selectable or soft
/// (bit 31), and its penalty.
class qzDLXColumn {
public:
  std::uint32_t getConstraintId() const { return mWord & kIdMask; }
  void setConstraintId(std::uint32_t id) { mWord = (mWord & ~kIdMask) | (id & kIdMask); }
  bool isActive() const { return (mWord & kActive) != 0; }
  bool isSelectable() const { return (mWord & kSelectable) != 0; }
  bool isSoftConstraint() const { return isSelectable(); }
  /// Active, with selectable taken from the argument.
  void setActive(bool selectable) { setFlags(true, selectable); }
  /// Inactive, with selectable (soft) taken from the argument.
  void setInactive(bool selectable) { setFlags(false, selectable); }
  std::uint32_t getPenalty() const { return mPenalty; }
  void setPenalty(std::uint32_t penalty) { mPenalty = penalty; }

  std::uint32_t mRows[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};

private:
  static constexpr std::uint32_t kIdMask = 0x3FFFFFFFu;
  static constexpr std::uint32_t kActive = 0x40000000u;
  static constexpr std::uint32_t kSelectable = 0x80000000u;
  void setFlags(bool active, bool selectable) {
    mWord = (mWord & kIdMask) | (active ? kActive : 0u) | (selectable ? kSelectable : 0u);
  }
  std::uint32_t mWord = kIdMask;
  std::uint32_t mPenalty = 0;
};
static_assert(sizeof(qzDLXColumn) == 16, "two rows, the flag word and the penalty");

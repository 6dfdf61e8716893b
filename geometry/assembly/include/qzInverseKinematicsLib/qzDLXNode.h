#pragma once

#include <cstdint>

/// One node of the dancing-links matrix of qz2SATSolver: a packed word
/// (bits 0-19 row 0 / row id, 20-39 row 1 / column id, 40-59 constraint
/// id, 60-61 node type, 62 active, 63 selectable or soft) and the four
/// links, 0xFFFFFFFF for none. Setters mask their argument to the field.
class qzDLXNode {
public:
  enum tDLXNodeType : std::uint32_t { kBody = 0, kRowHeader = 1, kColumnHeader = 2, kRoot = 3 };
  static constexpr std::uint32_t kNoLink = 0xFFFFFFFFu;
  static constexpr std::uint32_t kNoConstraint = 0xFFFFFu;

  explicit qzDLXNode(tDLXNodeType type = kBody) : mWord(std::uint64_t(type) << 60) {}

  std::uint32_t getRow0() const { return std::uint32_t(mWord & kField); }
  std::uint32_t getRowId() const { return getRow0(); }
  std::uint32_t getRow1() const { return std::uint32_t((mWord >> 20) & kField); }
  std::uint32_t getColumnId() const { return getRow1(); }
  std::uint32_t getConstraintId() const { return std::uint32_t((mWord >> 40) & kField); }
  void setRow0(std::uint32_t row) { setField(0, row); }
  void setRow1(std::uint32_t row) { setField(20, row); }
  void setConstraintId(std::uint32_t id) { setField(40, id); }
  /// Row and column (rows 0 and 1) in one go.
  void setCoordinates(std::uint32_t row, std::uint32_t column) {
    mWord = (mWord & ~((kField << 20) | kField)) | (std::uint64_t(column) & kField) << 20 |
            (std::uint64_t(row) & kField);
  }
  tDLXNodeType getType() const { return tDLXNodeType((mWord >> 60) & 3u); }
  bool isColumnHeader() const { return getType() == kColumnHeader; }
  bool isRowHeader() const { return getType() == kRowHeader; }
  bool isActive() const { return (mWord >> 62) & 1u; }
  void setActive(bool active) { setBit(62, active); }
  bool isSelectable() const { return (mWord >> 63) != 0; }
  bool isSoftConstraint() const { return isSelectable(); }
  void setSelectable(bool selectable) { setBit(63, selectable); }
  void setSoftConstraint(bool soft) { setBit(63, soft); }
  std::uint64_t getWord() const { return mWord; }

  std::uint32_t mUp = kNoLink;
  std::uint32_t mDown = kNoLink;
  std::uint32_t mLeft = kNoLink;
  std::uint32_t mRight = kNoLink;

private:
  static constexpr std::uint64_t kField = 0xFFFFFu;
  void setField(unsigned shift, std::uint32_t value) {
    mWord = (mWord & ~(kField << shift)) | (std::uint64_t(value) & kField) << shift;
  }
  void setBit(unsigned bit, bool value) {
    mWord = (mWord & ~(std::uint64_t(1) << bit)) | std::uint64_t(value) << bit;
  }
  std::uint64_t mWord;
};
static_assert(sizeof(qzDLXNode) == 24, "a packed word and four links");

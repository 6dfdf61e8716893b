#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <cstdint>

/// A fixed number of boolean variables, one bit each, packed into 64-bit
/// words: variable v is bit v mod 64 (bit 0 the least significant) of word
/// v / 64. Other libraries and the review plug-in read and write the words
/// directly (editData), so this mapping, the member order (the count, then
/// the word pointer) and the bit-scan table are a binary interface.
///
/// The bits of the last word above the last variable are 0 after
/// construction and after every clear; counting relies on it, and setTrue
/// keeps it as long as callers stay below the variable count. Ids are not
/// checked: an id at or above the count is a caller error.
///
/// The state owns its words. It is not copied by construction (make a state
/// of the same size and assign); assignment needs states of the same size.
/// Several threads may read a state that none writes; writers need the
/// caller's own exclusion. Nothing fails or reports.
///
/// The true variables are walked in increasing order with the exported
/// table: for each word w at index i, while w != 0, take
///   64 i + msDeBruijn64[((w & -w) * msDeBruijnSequence64) >> 58]
/// and clear the lowest bit (w &= w - 1).
class QZINVERSEKINEMATICSLIB_EXPORT qz2SATState {
public:
  /// The de Bruijn sequence B(2, 6) of the multiply-and-look-up bit scan.
  static const std::uint64_t msDeBruijnSequence64;
  /// Entry ((2^i x msDeBruijnSequence64) mod 2^64) >> 58 holds i: the index
  /// of the lowest set bit of a word w is the entry of
  /// ((w & -w) x msDeBruijnSequence64) >> 58.
  static const std::uint8_t msDeBruijn64[64];

  /// noVars variables, all false. Zero variables own no word.
  explicit qz2SATState(std::uint32_t noVars);
  ~qz2SATState();
  qz2SATState(const qz2SATState&) = delete;
  /// Copies this state's number of words from other, which must have the
  /// same number of variables; nothing is reallocated.
  qz2SATState& operator=(const qz2SATState& other);

  /// Every variable true or every variable false.
  void clear(bool value);

  void setTrue(std::uint32_t varId) { mData[varId >> 6] |= std::uint64_t(1) << (varId & 63u); }
  void setFalse(std::uint32_t varId) { mData[varId >> 6] &= ~(std::uint64_t(1) << (varId & 63u)); }
  /// 0 or 1.
  std::uint32_t getVar(std::uint32_t varId) const { return std::uint32_t(mData[varId >> 6] >> (varId & 63u)) & 1u; }

  std::uint32_t getNoTrueVars() const;
  /// The true variables with an id below varId (at most the variable count;
  /// a count that is a multiple of 64 reads no word past the last).
  std::uint32_t getNoTrueVarsPriorToVarId(std::uint32_t varId) const;

  /// The number of words: the variable count / 64, rounded up.
  std::uint32_t getNoDataChunks() const { return (mNoVars >> 6) + ((mNoVars & 63u) != 0 ? 1u : 0u); }
  std::uint64_t* editData() { return mData; }
  const std::uint64_t* getData() const { return mData; }

private:
  std::uint32_t mNoVars;
  std::uint64_t* mData;
};

/*
 * Keeps one bit per variable in 64-bit words, variable v at bit v & 63 of word v >> 6, and counts
 * the true ones through qzBitCount. Counts take whole words, so the bits above the last variable
 * must stay zero: the constructor zeroes them and clear masks them.
 */
#include <qzInverseKinematicsLib/qz2SATState.h>

#include "qzBitCount.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

constexpr std::uint64_t qz2SATState::msDeBruijnSequence64 = 0x022FDD63CC95386Dull;

constexpr std::uint8_t qz2SATState::msDeBruijn64[64] = {
    0,  1,  2,  53, 3,  7,  54, 27, 4,  38, 41, 8,  34, 55, 48, 28, 62, 5,  39, 46, 44, 42,
    22, 9,  24, 35, 59, 56, 49, 18, 29, 11, 63, 52, 6,  26, 37, 40, 33, 47, 61, 45, 43, 21,
    23, 58, 17, 10, 51, 25, 36, 32, 60, 20, 57, 16, 50, 31, 19, 15, 30, 14, 13, 12};

namespace {

constexpr bool followsTheScanRule(const std::uint8_t (&table)[64], std::uint64_t sequence) {
  // Multiplying by 1 << i shifts the sequence left by i, and its top six bits are the index: for i
  // = 3 that is 4, and table[4] is 3.
  for (unsigned i = 0; i < 64; ++i)
    if (table[((std::uint64_t(1) << i) * sequence) >> 58] != i) return false;
  return true;
}
static_assert(followsTheScanRule(qz2SATState::msDeBruijn64, qz2SATState::msDeBruijnSequence64),
              "the scan table must be the one its sequence defines");

/// Clears the bits of the last word above the last variable.
void maskLastWord(std::uint64_t* words, std::uint32_t wordCount, std::uint32_t noVars) {
  if (noVars == 0) return;
  // For 70 variables the shift is 63 - 5 = 58 and six bits stay; for 64 it is 0 and all stay.
  words[wordCount - 1] &= ~std::uint64_t(0) >> (63u - ((noVars - 1u) & 63u));
}

} // namespace

qz2SATState::qz2SATState(std::uint32_t noVars) : mNoVars(noVars), mData(nullptr) {
  // The plug-in and the clash library write the words in place.
  static_assert(std::is_standard_layout_v<qz2SATState>);
  static_assert(offsetof(qz2SATState, mNoVars) == 0 && offsetof(qz2SATState, mData) == 8 &&
                    sizeof(qz2SATState) == 16,
                "the count, then the word pointer");
  const std::uint32_t words = getNoDataChunks();
  if (words != 0) mData = new std::uint64_t[words]();
}

qz2SATState::~qz2SATState() { delete[] mData; }

qz2SATState& qz2SATState::operator=(const qz2SATState& other) {
  // The count is this object's own and mNoVars is not copied, so both sides must have equally many
  // variables.
  if (this != &other) std::copy_n(other.mData, getNoDataChunks(), mData);
  return *this;
}

void qz2SATState::clear(bool value) {
  std::fill_n(mData, getNoDataChunks(), value ? ~std::uint64_t(0) : std::uint64_t(0));
  maskLastWord(mData, getNoDataChunks(), mNoVars);
}

std::uint32_t qz2SATState::getNoTrueVars() const {
  return std::uint32_t(qzBitCount::countWords(mData, getNoDataChunks()));
}

std::uint32_t qz2SATState::getNoTrueVarsPriorToVarId(std::uint32_t varId) const {
  const std::uint32_t whole = varId >> 6;
  std::uint64_t count = qzBitCount::countWords(mData, whole);
  const std::uint32_t rest = varId & 63u;
  // For varId 70 this counts the low 6 bits of word 1; with rest 0 that word may lie past the end
  // and is not read.
  if (rest != 0) count += qzBitCount::countWord(mData[whole] & ((std::uint64_t(1) << rest) - 1u));
  return std::uint32_t(count);
}

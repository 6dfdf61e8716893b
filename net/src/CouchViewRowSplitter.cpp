#include "CouchViewRowSplitter.h"

#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <array>

#include <emmintrin.h>

namespace qz::couch {

namespace impl {

namespace {
bool IsSet(const bool* flag) { return qz::qzCancelFlag::IsRaised(flag); }
} // namespace

namespace {

/// The bytes that matter outside strings.
constexpr auto kStructural = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {'"', '\\', '[', ']', '{', '}'}) table[c] = true;
  return table;
}();

/// The offset of the next quote or backslash from `i`, or `size`: sixteen
/// bytes at a time, as most of a view reply is string content.
std::size_t SkipInString(const char* data, std::size_t i, std::size_t size) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (i + 16 <= size) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const int mask = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
  while (i < size && data[i] != '"' && data[i] != '\\') ++i;
  return i;
}

} // namespace

bool ViewRowSplitter::feed(const char* data, std::size_t size) {
  if (mFailed) return false;
  // Rows wholly inside this block are parsed in place; only a row still open
  // at the end of the block is carried over in the buffer.
  const bool carried = mRowOpen;
  std::size_t rowStart = 0; // in `data`, when the row opened in this block
  bool rowInBlock = false;
  for (std::size_t i = 0; i < size; ++i) {
    if (mEscapeNext) {
      mEscapeNext = false;
      continue;
    }
    if (!mInString) {
      while (i < size && !kStructural[static_cast<unsigned char>(data[i])]) ++i;
      if (i == size) break;
    }
    if (mInString) {
      // Only a quote or a backslash matters inside a string.
      i = SkipInString(data, i, size);
      if (i == size) break;
      if (data[i] == '"') mInString = false;
      else mEscapeNext = true;
      continue;
    }
    switch (data[i]) {
    case '"': mInString = true; break;
    case '[': ++mBrackets; break;
    case ']': --mBrackets; break;
    case '{':
      if (mBraces == 1 && mBrackets == 1) {
        mRowOpen = true;
        rowInBlock = true;
        rowStart = i;
      }
      ++mBraces;
      break;
    case '}':
      --mBraces;
      if (mBraces == 1 && mBrackets == 1 && mRowOpen) {
        mRowOpen = false;
        bool ok;
        if (rowInBlock) {
          ok = completeRow(data + rowStart, i + 1 - rowStart);
        } else {
          mBuffer.insert(mBuffer.end(), data, data + i + 1);
          ok = completeRow(mBuffer.data(), mBuffer.size());
          mBuffer.clear();
        }
        rowInBlock = false;
        if (!ok) {
          mFailed = true;
          return false;
        }
      }
      break;
    case '\\': mEscapeNext = true; break;
    default: break;
    }
  }
  if (mRowOpen) {
    if (rowInBlock) mBuffer.assign(data + rowStart, data + size);
    else if (carried) mBuffer.insert(mBuffer.end(), data, data + size);
  }
  return true;
}

bool ViewRowSplitter::completeRow(const char* text, std::size_t length) {
  if (mCallback == nullptr) return true;
  ++mRowCount;
  if (mRowCount <= mSkip) return true;
  qzVariant::qzVariantMapImpl row;
  if (!json::Json2Variant::Convert(text, length, row)) {
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "Error while parsing result, invalid json " << std::string(text, length);
    return false;
  }
  const auto id = row.find("id");
  const auto key = row.find("key");
  const auto value = row.find("value");
  const char* missing = id == row.end()      ? "id"
                        : key == row.end()   ? "key"
                        : value == row.end() ? "value"
                                             : nullptr;
  if (missing != nullptr) {
    qzLogObject(DEBUG, "", qzLog::editPtr())
        << "On error BracketCounter " << mBraces << ", SquareBracketCounter " << mBrackets
        << ", cancelflag " << (IsSet(mCancel) ? 1 : 0);
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "Error while parsing result, missing '" << missing << "' entry in json "
        << std::string(text, length);
    return false;
  }
  mDelivered = mRowCount;
  return mCallback(id->second.toString(), key->second, value->second, mUserData);
}

} // namespace impl

} // namespace qz::couch

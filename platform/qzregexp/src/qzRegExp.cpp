/*
 * Wraps PCRE2's compile and match calls: compile turns the stored pattern and switches into code
 * plus a match block, and run makes the single attempt that remove and indexIn both build on. The
 * match block is shared, so its offsets must be read before the next run overwrites them. The
 * limits are made once in the constructor and outlive recompilation, while code and match block
 * are replaced together.
 */
#include <qzRegExp/qzRegExp.h>

// Must come before pcre2.h: it maps the plain PCRE2 names to the _8 types that the class header
// declares.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace qz {

namespace {

std::string pcreMessage(int code) {
  PCRE2_UCHAR text[256];
  const int length = pcre2_get_error_message(code, text, sizeof text);
  if (length < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

} // namespace

qzRegExp::qzRegExp(const std::string& pattern, int caseSensitivity, std::uint64_t, bool)
    : mPattern(pattern), mCaseless(caseSensitivity != 0) {
  mLimits = pcre2_match_context_create(nullptr);
  if (mLimits != nullptr) {
    pcre2_set_match_limit(mLimits, kMatchLimit);
    pcre2_set_depth_limit(mLimits, kDepthLimit);
    pcre2_set_heap_limit(mLimits, kHeapLimitKiB);
  }
  compile();
}

qzRegExp::~qzRegExp() {
  release();
  pcre2_match_context_free(mLimits);
}

// PCRE2's free calls accept null, and the pointers are reset, so compile can call this on a fresh
// object as well as on a compiled one.
void qzRegExp::release() {
  pcre2_match_data_free(mMatch);
  pcre2_code_free(mCode);
  mMatch = nullptr;
  mCode = nullptr;
  mGroupCount = 0;
}

void qzRegExp::compile() {
  release();
  mCaptured.clear();
  mError.clear();
  if (mLimits == nullptr) {
    mError = "no memory for the match limits";
    return;
  }
  const std::uint32_t options = (mCaseless ? PCRE2_CASELESS : 0u) | (mMinimal ? PCRE2_UNGREEDY : 0u);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  mCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(mPattern.data()), mPattern.size(), options, &errorCode,
                        &errorOffset, nullptr);
  if (mCode == nullptr) {
    mError = "pattern does not compile at offset " + std::to_string(errorOffset) + ": " + pcreMessage(errorCode);
    return;
  }
  std::uint32_t groups = 0;
  pcre2_pattern_info(mCode, PCRE2_INFO_CAPTURECOUNT, &groups);
  mMatch = pcre2_match_data_create_from_pattern(mCode, nullptr);
  if (mMatch == nullptr) {
    // Dropping the code too keeps isValid false, so no run starts without a match block.
    release();
    mError = "no memory for the match data";
    return;
  }
  mGroupCount = static_cast<int>(groups);
}

void qzRegExp::setMinimal(bool minimal) {
  if (minimal == mMinimal) return;
  mMinimal = minimal;
  compile();
}

int qzRegExp::run(const std::string& text, std::size_t offset) {
  if (mCode == nullptr) {
    if (mError.empty()) mError = "pattern is not compiled";
    return -1;
  }
  // The whole text is passed with an offset, not a substring, so ^ and look-behinds still see what
  // precedes the offset.
  const int rc = pcre2_match(mCode, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), offset, 0, mMatch,
                             mLimits);
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  if (rc < 0) {
    mError = pcreMessage(rc) + " (search from offset " + std::to_string(offset) + ")";
    return -1;
  }
  return 1;
}

bool qzRegExp::remove(std::string& text) {
  mCaptured.clear();
  if (mCode != nullptr) mError.clear();
  std::string kept;
  std::size_t copied = 0;
  std::size_t from = 0;
  while (from <= text.size()) {
    const int found = run(text, from);
    if (found < 0) return false;
    if (found == 0) break;
    const PCRE2_SIZE* range = pcre2_get_ovector_pointer(mMatch);
    // \K in a look-behind can end a match before its start.
    const std::size_t start = range[0];
    const std::size_t end = range[1] < start ? start : range[1];
    kept.append(text, copied, start - copied);
    copied = end;
    // An empty match must step on by one or the loop would stay put. "y*" over "ayyb": empty at 0,
    // 1..3 cut, empty at 3 and at 4, then from is 5 and the loop ends with "ab".
    from = end > start ? end : end + 1;
  }
  if (copied == 0) return true;
  kept.append(text, copied, std::string::npos);
  text.swap(kept);
  return true;
}

std::int64_t qzRegExp::indexIn(const std::string& text, std::int64_t offset) {
  mCaptured.clear();
  if (mCode != nullptr) mError.clear();
  if (offset < 0 || static_cast<std::uint64_t>(offset) > text.size()) return sInvalidOffset;
  if (run(text, static_cast<std::size_t>(offset)) <= 0) return sInvalidOffset;
  const PCRE2_SIZE* ranges = pcre2_get_ovector_pointer(mMatch);
  mCaptured.reserve(static_cast<std::size_t>(mGroupCount) + 1);
  for (int group = 0; group <= mGroupCount; ++group) {
    // Group g has its offsets at 2g and 2g + 1: "b(\w+)" in "ab bcd bxy" from 2 gives 3..6 and
    // 4..6, so "bcd" and "cd".
    const PCRE2_SIZE start = ranges[2 * group];
    const PCRE2_SIZE end = ranges[2 * group + 1];
    if (start == PCRE2_UNSET || end < start) mCaptured.emplace_back();
    else mCaptured.emplace_back(text, start, end - start);
  }
  return static_cast<std::int64_t>(ranges[0]);
}

std::vector<std::string> qzRegExp::capturedTexts() const {
  if (!mCaptured.empty()) return mCaptured;
  return std::vector<std::string>(static_cast<std::size_t>(mGroupCount) + 1);
}

} // namespace qz

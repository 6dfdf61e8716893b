#pragma once

#include <qzRegExp/qzRegExpExport.h>

#include <cstdint>
#include <string>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

namespace qz {

/// One compiled Perl-compatible pattern (PCRE2, byte-wise: `\w`, `\s` and
/// case folding cover ASCII only) with the state of its last search.
///
/// The constructor compiles the pattern; a pattern that does not compile
/// gives an object whose searches find nothing and whose getErrorString
/// says why. Every run is bounded by kMatchLimit, kDepthLimit and
/// kHeapLimitKiB: a run that reaches one fails (indexIn answers
/// sInvalidOffset, remove false) and getErrorString names the limit, so a
/// caller can tell "no match" (empty error text) from "gave up".
///
/// Threads: an object is used by one thread at a time (a search changes its
/// captured texts); distinct objects may run on distinct threads.
class QZREGEXP_EXPORT qzRegExp {
public:
  /// What indexIn answers when nothing matched (or the run failed).
  static constexpr std::int64_t sInvalidOffset = -1;

  /// Backtracking steps of one run (PCRE2's own default): enough for a
  /// minimal repeat to cross ten million characters.
  static constexpr std::uint32_t kMatchLimit = 10000000;
  /// Nesting of backtracking points of one run.
  static constexpr std::uint32_t kDepthLimit = 10000;
  /// Memory of one run's backtracking frames, in KiB (PCRE2's own limit is
  /// 20 GB).
  static constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;

  /// caseSensitivity 0 matches case-sensitively, any other value without
  /// regard to ASCII case. syntax and flag are accepted for the original's
  /// callers and change nothing: every pattern is read with Perl's syntax.
  qzRegExp(const std::string& pattern, int caseSensitivity, std::uint64_t syntax, bool flag);
  ~qzRegExp();
  qzRegExp(const qzRegExp&) = delete;
  qzRegExp& operator=(const qzRegExp&) = delete;

  bool isValid() const { return mCode != nullptr; }
  /// Empty after a search that ran to its end (matched or not); otherwise
  /// what failed: the compilation or the last run.
  const std::string& getErrorString() const { return mError; }

  /// With true every quantifier matches as few characters as it can (and
  /// one written minimal becomes greedy). Recompiles the pattern.
  void setMinimal(bool minimal);
  bool isMinimal() const { return mMinimal; }

  /// Removes every match from text, left to right; an empty match removes
  /// nothing and the search goes on one character further. False, with
  /// text left as it was, when the pattern is invalid or a run failed.
  bool remove(std::string& text);

  /// The offset of the first match that starts at or after offset, or
  /// sInvalidOffset (also for an offset outside 0 .. text size). On a match
  /// capturedTexts holds its texts; otherwise they are empty.
  std::int64_t indexIn(const std::string& text, std::int64_t offset);

  /// The whole match first, then every group in order (an empty text for a
  /// group that took no part): always captureCount() + 1 texts.
  std::vector<std::string> capturedTexts() const;
  /// The number of capturing groups of the pattern (0 when invalid).
  int captureCount() const { return mGroupCount; }

private:
  QZREGEXP_NO_EXPORT void compile();
  QZREGEXP_NO_EXPORT void release();
  /// One run from offset: >0 matched, 0 no match, <0 failed (mError set).
  QZREGEXP_NO_EXPORT int run(const std::string& text, std::size_t offset);

  std::string mPattern;
  bool mCaseless;
  bool mMinimal = false;
  int mGroupCount = 0;
  pcre2_real_code_8* mCode = nullptr;
  pcre2_real_match_data_8* mMatch = nullptr;
  pcre2_real_match_context_8* mLimits = nullptr;
  std::vector<std::string> mCaptured;
  std::string mError;
};

} // namespace qz

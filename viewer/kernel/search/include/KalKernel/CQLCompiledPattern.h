#pragma once

#include <KalKernel/KalKernelExport.h>

#include <QString>

#include <cstddef>

#include <string>

struct pcre2_real_code_8;

namespace qz {

/// One compiled search pattern: caseless, byte-wise (no UTF mode), so case
/// folding covers ASCII letters only. Immutable once made, so copies of a
/// clause share it and any thread may match with it. The caller owns what
/// Compile returns.
class KALKERNEL_EXPORT CQLCompiledPattern {
public:
  /// Null when `pattern` does not compile.
  static const CQLCompiledPattern* Compile(const QString& pattern);
  ~CQLCompiledPattern();
  CQLCompiledPattern(const CQLCompiledPattern&) = delete;
  CQLCompiledPattern& operator=(const CQLCompiledPattern&) = delete;

  /// Whether the pattern matches in `subject`. A run that reaches the
  /// backtracking limits gives up and counts as no match: the patterns come
  /// from users, and some take exponential time.
  bool matches(const std::string& subject) const;

  /// The first match in `subject` that starts at byte `start` or later:
  /// true with its byte span [begin, end) (end == begin for an empty
  /// match); false when there is none, when a limit is reached, or when
  /// `start` lies beyond the subject.
  bool find(const std::string& subject, std::size_t start, std::size_t& begin, std::size_t& end) const;

  /// The backtracking limits of every run (PCRE2's own defaults are
  /// 10,000,000 and 10,000,000, which lets one subject cost seconds).
  static constexpr unsigned kMatchLimit = 100000;
  static constexpr unsigned kDepthLimit = 10000;
  /// The memory of one run's backtracking frames, in KiB. A frame holds
  /// every capture group, so the depth limit alone lets a pattern of a few
  /// thousand groups take hundreds of megabytes per subject (PCRE2's own
  /// limit is 20 GB).
  static constexpr unsigned kHeapLimitKiB = 16 * 1024;

private:
  explicit CQLCompiledPattern(pcre2_real_code_8* code) : mCode(code) {}
  pcre2_real_code_8* mCode;
};

} // namespace qz

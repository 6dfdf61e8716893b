/*
 * Compiles a search pattern into PCRE2 code and runs it over byte strings under fixed match, depth
 * and heap limits. Compile returns null for a pattern that PCRE2 refuses, so an object made by it
 * holds usable code. matches is find from offset 0 with the span dropped. A run that hits a limit
 * looks the same to the caller as one that finds nothing.
 */
#include <KalKernel/CQLCompiledPattern.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QByteArray>

#include <memory>

namespace qz {

namespace {
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Read only once made, so all runs of all threads share it.
const pcre2_match_context* limits() {
  // Built on first use; the language runs this initialiser once even when several threads arrive
  // together. The context is not freed afterwards.
  static pcre2_match_context* sContext = [] {
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    if (context != nullptr) {
      pcre2_set_match_limit(context, CQLCompiledPattern::kMatchLimit);
      pcre2_set_depth_limit(context, CQLCompiledPattern::kDepthLimit);
      pcre2_set_heap_limit(context, CQLCompiledPattern::kHeapLimitKiB);
    }
    return context;
  }();
  return sContext;
}
} // namespace

const CQLCompiledPattern* CQLCompiledPattern::Compile(const QString& pattern) {
  const QByteArray utf8 = pattern.toUtf8();
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  // Pattern and subject are both handed over as bytes, so the offsets that find reports count
  // bytes and not QString characters.
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), static_cast<PCRE2_SIZE>(utf8.size()),
                    PCRE2_CASELESS, &errorCode, &errorOffset, nullptr);
  if (code == nullptr) return nullptr;
  // The caller owns the object, whose destructor frees the code.
  return new CQLCompiledPattern(code);
}

CQLCompiledPattern::~CQLCompiledPattern() { pcre2_code_free(mCode); }

bool CQLCompiledPattern::matches(const std::string& subject) const {
  std::size_t begin = 0;
  std::size_t end = 0;
  return find(subject, 0, begin, end);
}

bool CQLCompiledPattern::find(const std::string& subject, std::size_t start, std::size_t& begin,
                              std::size_t& end) const {
  // A start equal to the size goes through, since an empty match can sit at the very end.
  if (start > subject.size()) return false;
  const pcre2_match_context* context = limits();
  if (context == nullptr) return false;
  // One capture pair is all a run needs: the span of the whole match.
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create(1, nullptr));
  if (!data) return false;
  const int rc = pcre2_match(mCode, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                             data.get(), const_cast<pcre2_match_context*>(context));
  // Negative covers no match as well as a limit that was hit, and begin and end stay untouched.
  // Zero means the pattern has more groups than the one pair can hold; the whole span is still
  // filled in, so it counts as a match.
  if (rc < 0) return false;
  const PCRE2_SIZE* span = pcre2_get_ovector_pointer(data.get());
  begin = span[0];
  end = span[1];
  // \K inside a lookahead can put the end before the start.
  if (end < begin) end = begin;
  return true;
}

} // namespace qz

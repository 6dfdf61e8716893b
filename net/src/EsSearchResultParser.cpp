#include <HttpKit/EsSearchResultParser.h>

#include <utf8.h>

#include <emmintrin.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

namespace qz::elasticsearch {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Four hex digits at p (within end), or -1.
long Hex4(const char* p, const char* end) {
  if (end - p < 4) return -1;
  long value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = HexDigit(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

char* Fail(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
  return nullptr;
}

// Bytes outside strings that the scanner must see one by one.
struct StructuralTable {
  bool mIs[256] = {};
  constexpr StructuralTable() {
    for (unsigned char c : {'[', ']', '{', '}', '"'}) mIs[c] = true;
  }
};
constexpr StructuralTable kStructural;

// Copies out of line: the scanner's steps that rarely copy set up no frame
// for them.
[[gnu::noinline]] void AssignText(std::string& text, const char* begin, const char* end) {
  text.assign(begin, end);
}

[[gnu::noinline]] void AppendText(std::string& text, const char* begin, const char* end) {
  text.append(begin, end);
}

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// The first bracket, brace or quote at or after p, sixteen bytes at a time.
const char* SkipPlainBytes(const char* p, const char* end) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i openArray = _mm_set1_epi8('[');
  const __m128i closeArray = _mm_set1_epi8(']');
  const __m128i openObject = _mm_set1_epi8('{');
  const __m128i closeObject = _mm_set1_epi8('}');
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i arrays =
        _mm_or_si128(_mm_cmpeq_epi8(block, openArray), _mm_cmpeq_epi8(block, closeArray));
    const __m128i objects =
        _mm_or_si128(_mm_cmpeq_epi8(block, openObject), _mm_cmpeq_epi8(block, closeObject));
    const int mask = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_or_si128(arrays, objects)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
  while (p < end && !kStructural.mIs[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

/// The first quote or backslash at or after p, sixteen bytes at a time.
const char* SkipStringBytes(const char* p, const char* end) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
  while (p < end && *p != '"' && *p != '\\') ++p;
  return p;
}

/// The first backslash or byte above 0x7F at or after p, sixteen bytes at a
/// time.
const char* SkipEscapedOrWideBytes(const char* p, const char* end) {
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The sign bit marks the bytes above 0x7F.
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, backslash)) | _mm_movemask_epi8(block);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
  while (p < end && *p != '\\' && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p;
}

/// Bit i of each mask stands for byte i of a 64-byte block.
struct BlockMasks {
  std::uint64_t quotes = 0;
  std::uint64_t backslashes = 0;
  std::uint64_t brackets = 0; // brackets and braces
};

BlockMasks Classify(const char* block) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // Setting bit 0x20 turns '[' into '{' and ']' into '}'; only those four
  // bytes then read as a brace.
  const __m128i fold = _mm_set1_epi8(0x20);
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  BlockMasks masks;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const __m128i folded = _mm_or_si128(bytes, fold);
    const auto bits = [i](__m128i found) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found)))
             << (16 * i);
    };
    masks.quotes |= bits(_mm_cmpeq_epi8(bytes, quote));
    masks.backslashes |= bits(_mm_cmpeq_epi8(bytes, backslash));
    masks.brackets |=
        bits(_mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)));
  }
  return masks;
}

/// Bit i is the parity of bits 0 to i.
std::uint64_t PrefixXor(std::uint64_t bits) {
  for (int shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
  return bits;
}

} // namespace

char* unescapeJsonString(const char* begin, const char* end, char* outBegin, char* outEnd,
                         std::string* error) {
  const bool same = outBegin == begin;
  const bool overlap = outBegin < end && begin < outEnd;
  if (begin == nullptr || outBegin == nullptr || end < begin || outEnd < outBegin ||
      (overlap && !same))
    return Fail(error, "Invalid pointers");
  if (begin == end) return outBegin;
  if (outEnd - outBegin < end - begin) return Fail(error, "Output buffer is too small");
  // Every escape is at least as long as what it writes, so the output never
  // overtakes the input: writing in place is safe.
  try {
    // Plain ASCII, most of most texts, is copied as it stands.
    const char* p = SkipEscapedOrWideBytes(begin, end);
    std::memmove(outBegin, begin, static_cast<std::size_t>(p - begin));
    char* out = outBegin + (p - begin);
    while (p < end) {
      const char* start = p;
      std::uint32_t cp = utf8::next(p, end);
      if (cp != '\\') {
        std::memmove(out, start, static_cast<std::size_t>(p - start));
        out += p - start;
        continue;
      }
      if (p == end) return Fail(error, "Invalid escape sequence");
      switch (*p++) {
      case '"': *out++ = '"'; continue;
      case '/': *out++ = '/'; continue;
      case '\\': *out++ = '\\'; continue;
      case 'b': *out++ = '\b'; continue;
      case 'f': *out++ = '\f'; continue;
      case 'n': *out++ = '\n'; continue;
      case 'r': *out++ = '\r'; continue;
      case 't': *out++ = '\t'; continue;
      case 'u': break;
      default: return Fail(error, "Invalid escape sequence");
      }
      const long unit = Hex4(p, end);
      if (unit < 0) return Fail(error, "Invalid escape sequence");
      p += 4;
      cp = static_cast<std::uint32_t>(unit);
      if (unit >= 0xD800 && unit <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
        const long low = Hex4(p + 2, end);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000u + ((static_cast<std::uint32_t>(unit) - 0xD800u) << 10) +
               (static_cast<std::uint32_t>(low) - 0xDC00u);
          p += 6;
        }
      }
      // A lone surrogate is refused by the encoder.
      out = utf8::append(cp, out);
    }
    return out;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return nullptr;
  } catch (...) {
    return Fail(error, "Unknown error");
  }
}

SearchResultParserInterface::SearchResultParserInterface() {
  mScalar.reserve(1024);
  mToken.reserve(1024);
  mValue.reserve(10240);
  mHighlight.reserve(2048);
}

SearchResultParserInterface::~SearchResultParserInterface() = default;

void SearchResultParserInterface::flushCapture(const char* upTo) {
  const char* const from = mCaptureBegin;
  mCaptureBegin = upTo;
  if (mCaptureValue) AppendText(mValue, from, upTo);
  else if (mCaptureHighlight) AppendText(mHighlight, from, upTo);
}

void SearchResultParserInterface::endScalar() {
  if (mHitsLevel == 1) {
    if (mTotalHitCount != 0) mError = true;
    // Outside data: a total that does not fit is an error, never undefined.
    errno = 0;
    const long long total = std::strtoll(mScalar.c_str(), nullptr, 10);
    if (errno == ERANGE || total > INT_MAX || total < INT_MIN) mError = true;
    else mTotalHitCount = static_cast<int>(total);
  } else if (mHitsLevel == 2) {
    mScore = mScalar;
  } else {
    mError = true;
  }
  mCaptureScalar = false;
}

void SearchResultParserInterface::dropExpectedText() {
  // null, a number, an object or an array where the id, the scroll id or
  // the type is read: that field has no value, and the next text token is
  // not taken for it.
  if (mNextIs == 1) mId.clear();
  else if (mNextIs == 2) mScrollId.clear();
  else if (mNextIs == 3) mType.clear();
  mNextIs = 0;
}

// Out of line, as the copies are.
[[gnu::noinline]] void SearchResultParserInterface::takeId(const char* begin, const char* end) {
  mUnescaped.resize(static_cast<std::size_t>(end - begin));
  char* const out = mUnescaped.data();
  char* const written = unescapeJsonString(begin, end, out, out + mUnescaped.size(), nullptr);
  if (written == nullptr) {
    mValue = "json to utf8 conversion error";
    mError = true;
    mId.clear();
  } else {
    mId.assign(out, written);
  }
}

void SearchResultParserInterface::onToken(const char* begin, const char* end) {
  const std::string_view token(begin, static_cast<std::size_t>(end - begin));
  const int depth = mLexer.mObjectDepth;
  const int arrays = mLexer.mArrayDepth;
  if (depth <= 2) {
    if (mNextIs == 2) {
      AssignText(mScrollId, begin, end);
      mNextIs = 0;
    } else if (token == "hits") {
      ++mHitsLevel;
    } else if (depth == 2 && arrays == 0 && mHitsLevel == 1 && token == "total") {
      mCaptureScalar = true;
    } else if (depth == 1 && arrays == 0) {
      if (token == "_scroll_id") {
        mNextIs = 2;
      } else if (token == "error") {
        mError = true;
        mCaptureValue = true;
      }
    }
  } else if (depth == 3) {
    if (arrays != 1 || mHitsLevel != 2) return;
    if (mNextIs == 1) {
      mNextIs = 0;
      takeId(begin, end);
    } else if (token == "_source") {
      mCaptureValue = true;
    } else if (token == "_id") {
      mNextIs = 1;
    } else if (token == "_score") {
      mCaptureScalar = true;
    } else if (token == "highlight") {
      mCaptureHighlight = true;
    }
  } else if (depth == 4) {
    if (mNextIs == 3) {
      AssignText(mType, begin, end);
      mNextIs = 0;
    } else if (token == "type") {
      mNextIs = 3;
      mType.clear();
    }
  }
}

[[gnu::always_inline]] inline void SearchResultParserInterface::openString(const char* quote) {
  mLexer.mInString = true;
  mLexer.mTokenSaved.clear();
  mLexer.mTokenBegin = quote + 1;
}

void SearchResultParserInterface::closeToken(const char* quote) {
  Lexer& lx = mLexer;
  // A capture begun by this token starts with this byte. Keys inside a hit's
  // objects begin no capture, so their bytes stay in the run being taken.
  if (lx.mObjectDepth < 4) flushCapture(quote);
  if (lx.mTokenSaved.empty()) onToken(lx.mTokenBegin, quote);
  else closeSavedToken(quote);
}

[[gnu::noinline]] void SearchResultParserInterface::closeSavedToken(const char* quote) {
  Lexer& lx = mLexer;
  lx.mTokenSaved.append(lx.mTokenBegin, quote);
  onToken(lx.mTokenSaved.data(), lx.mTokenSaved.data() + lx.mTokenSaved.size());
}

[[gnu::always_inline]] inline void SearchResultParserInterface::objectOpened(const char* brace) {
  if (mLexer.mObjectDepth != 4) return;
  flushCapture(brace);
  if (mCaptureValue) mValue.clear();
  else if (mCaptureHighlight) mHighlight.clear();
}

[[gnu::always_inline]] inline bool SearchResultParserInterface::objectClosed(const char* brace) {
  const Lexer& lx = mLexer;
  bool stop = false;
  if (mHitsLevel == 1 && lx.mObjectDepth == 1) mHitsLevel = 0;
  if ((mCaptureValue || mCaptureHighlight) && lx.mObjectDepth == 3) {
    flushCapture(brace + 1); // with this "}"
    if (mCaptureValue) {
      mCaptureValue = false;
      // The capture was all that kept a failed scan going.
      stop = mError;
    } else {
      mCaptureHighlight = false;
    }
  }
  if (lx.mObjectDepth == 2 && mHitsLevel == 2 && lx.mArrayDepth == 1) {
    flushCapture(brace + 1);
    onHit(mId, mValue, mScore, mHighlight, mType);
  }
  return stop;
}

[[gnu::always_inline]] inline void SearchResultParserInterface::arrayClosed() {
  if (mLexer.mArrayDepth == 0 && mHitsLevel == 2) mHitsLevel = 1;
}

bool SearchResultParserInterface::runsAllowed() const {
  return !mCaptureScalar && mNextIs == 0 && !(mError && !mCaptureValue);
}

const char* SearchResultParserInterface::takeAnnouncedValue(const char* from, const char* next,
                                                            bool nextIsEvent) {
  // The byte loop would look at each of these bytes; here they are outside
  // strings and hold no bracket, brace or quote.
  if (mError && !mCaptureValue) return from;
  if (!mCaptureScalar) {
    // A key waits for its text: only a colon and blanks may come before the
    // opening quote.
    const char* q = from;
    while (q < next && (*q == ':' || IsJsonBlank(*q))) ++q;
    return nextIsEvent && q == next && *next == '"' ? nullptr : from;
  }
  if (mNextIs != 0 || mCaptureValue || mCaptureHighlight) return from;
  // A scalar ended by a comma; one ended by a brace is left to the byte loop.
  const auto* const comma =
      static_cast<const char*>(std::memchr(from, ',', static_cast<std::size_t>(next - from)));
  if (comma == nullptr) return from;
  for (const char* q = from; q < comma; ++q) {
    if (*q == ':') mScalar.clear();
    else mScalar.push_back(*q);
  }
  endScalar();
  return runsAllowed() ? nullptr : comma + 1;
}

const char* SearchResultParserInterface::scanRuns(const char* p, const char* stop,
                                                  const char* end) {
  Lexer& lx = mLexer;
  while (p < stop) {
    if (lx.mInString) {
      p = SkipStringBytes(p, stop);
      if (p == stop) break;
      if (*p == '\\') {
        if (end - p < 2) {
          lx.mEscape = true;
          return end;
        }
        p += 2;
        continue;
      }
      lx.mInString = false;
      if (lx.mObjectDepth < 5) {
        closeToken(p);
        if (!runsAllowed()) return p + 1;
      }
      ++p;
      continue;
    }
    p = SkipPlainBytes(p, stop);
    if (p == stop) break;
    if (structuralByte(p)) return p + 1;
    ++p;
  }
  return p;
}

[[gnu::always_inline]] inline bool SearchResultParserInterface::structuralByte(const char* p) {
  Lexer& lx = mLexer;
  switch (*p) {
  case '[': ++lx.mArrayDepth; break;
  case ']':
    --lx.mArrayDepth;
    arrayClosed();
    break;
  case '{':
    ++lx.mObjectDepth;
    objectOpened(p);
    break;
  case '}':
    --lx.mObjectDepth;
    return objectClosed(p);
  default: openString(p); break;
  }
  return false;
}

const char* SearchResultParserInterface::scanPlain(const char* p, const char* end) {
  // Sixty-four bytes at a time: the quotes that are not escaped and the
  // brackets and braces outside strings are found with bit masks, and only
  // those bytes are looked at one by one.
  constexpr std::ptrdiff_t kBlock = 64;
  Lexer& lx = mLexer;
  char padded[kBlock];
  while (p < end) {
    const std::ptrdiff_t length = std::min(kBlock, end - p);
    const char* block = p;
    if (length < kBlock) {
      std::memset(padded, ' ', sizeof padded);
      std::memcpy(padded, p, static_cast<std::size_t>(length));
      block = padded;
    }
    const BlockMasks masks = Classify(block);
    // A backslash escapes the byte after it; the last one of the data leaves
    // the escape pending.
    std::uint64_t escaped = 0;
    bool escapeLeft = false;
    for (std::uint64_t rest = masks.backslashes; rest != 0;) {
      const int at = __builtin_ctzll(rest);
      rest &= rest - 1;
      if (at + 1 >= length) {
        escapeLeft = true;
        break;
      }
      escaped |= std::uint64_t{1} << (at + 1);
      rest &= ~escaped;
    }
    const std::uint64_t quotes = masks.quotes & ~escaped;
    // Set from an opening quote up to the byte before its closing quote.
    const std::uint64_t inString = PrefixXor(quotes) ^ (lx.mInString ? ~std::uint64_t{0} : 0);
    if ((masks.backslashes & ~inString) != 0) {
      // A backslash outside a string is a plain byte and escapes nothing:
      // the masks do not hold, the block is read run by run.
      p = scanRuns(p, p + length, end);
      if (!runsAllowed() || lx.mEscape) return p;
      continue;
    }
    for (std::uint64_t events = quotes | (masks.brackets & ~inString); events != 0;
         events &= events - 1) {
      const char* const at = p + __builtin_ctzll(events);
      if (!lx.mInString) {
        if (structuralByte(at)) return at + 1;
        continue;
      }
      lx.mInString = false;
      if (lx.mObjectDepth < 5) {
        closeToken(at);
        // The token may change what the scan must look at: the value it
        // announces is taken here when it lies whole in this block.
        if (runsAllowed()) continue;
        const std::uint64_t later = events & (events - 1);
        const char* const next = later != 0 ? p + __builtin_ctzll(later) : p + length;
        if (const char* const resume = takeAnnouncedValue(at + 1, next, later != 0))
          return resume;
      }
    }
    if (escapeLeft) {
      if (p + length == end) {
        lx.mEscape = true;
        return end;
      }
      ++p; // the escaped byte, inside a string, changes nothing
    }
    p += length;
  }
  return p;
}

bool SearchResultParserInterface::addData(const char* data, std::uint64_t size) {
  Lexer& lx = mLexer;
  const char* p = data;
  const char* const end = data + size;
  if (lx.mInString) lx.mTokenBegin = data;
  // Captured bytes are taken as runs of the data, from mCaptureBegin up to
  // the byte where the capture changes or the data ends.
  mCaptureBegin = data;
  while (p < end) {
    if (mError && !mCaptureValue) {
      flushCapture(p);
      return false;
    }
    // Plain bytes change nothing but the token and the capture: take them in
    // runs, and only brackets, braces, quotes and escapes one by one. Not
    // while a scalar is read, nor while a key waits for its text value
    // outside a string: whether the value is text is seen there.
    if (!lx.mEscape && !mCaptureScalar) {
      if (mNextIs == 0) {
        p = scanPlain(p, end);
        continue;
      }
      if (lx.mInString) {
        p = SkipStringBytes(p, end);
        if (p == end) break;
      }
    }
    const char c = *p;
    int objectStep = 0;
    int arrayStep = 0;
    bool closed = false;
    if (lx.mInString) {
      if (c == '"' && !lx.mEscape) {
        lx.mInString = false;
        closed = true;
      } else {
        lx.mEscape = c == '\\' ? !lx.mEscape : false;
      }
    } else {
      if (mNextIs != 0 && c != '"' && c != ':' && !IsJsonBlank(c)) dropExpectedText();
      switch (c) {
      case '[': arrayStep = 1; break;
      case ']': arrayStep = -1; break;
      case '{': objectStep = 1; break;
      case '}': objectStep = -1; break;
      case '"': openString(p); break;
      default: break;
      }
      lx.mArrayDepth += arrayStep;
      lx.mObjectDepth += objectStep;
    }

    if (mCaptureScalar && !mCaptureValue && !mCaptureHighlight) {
      if (c == ':') mScalar.clear();
      else if (c == ',' || c == '}') endScalar();
      else mScalar.push_back(c);
    }

    if (objectStep < 0) objectClosed(p);
    else if (objectStep > 0) objectOpened(p);
    if (arrayStep < 0) arrayClosed();
    if (closed && lx.mObjectDepth < 5) closeToken(p);

    ++p;
  }
  flushCapture(end);
  if (lx.mInString) lx.mTokenSaved.append(lx.mTokenBegin, end);
  return !mError;
}

bool SearchResultParserInterface::finish(std::string* report) {
  const Lexer& lx = mLexer;
  if (lx.mObjectDepth == 0 && lx.mArrayDepth == 0 && mHitsLevel == 0 && mNextIs == 0 && !mError)
    return true;
  if (report != nullptr) {
    *report = "Finish error : { => " + std::to_string(lx.mObjectDepth) +
              ", [ => " + std::to_string(lx.mArrayDepth) +
              ", hittag => " + std::to_string(mHitsLevel) +
              ", nextis => " + std::to_string(mNextIs) +
              ", error => " + (mError ? "1" : "0");
  }
  return false;
}

} // namespace qz::elasticsearch

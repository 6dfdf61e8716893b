// The ASCII FBX form: "Name: value, value, ... { children }" records, ';'
// comments to the end of the line, quoted strings, numbers, bare words
// ("T", "Y") and arrays written "*count { a: item, item, ... }".

#include "FbxRecordReader.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace fbxsdk_impl {
namespace {

// A Key is a word directly followed by ':', which is consumed with it; line ends give no token.
enum class TokenKind { End, Key, Value, String, Open, Close, Comma };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text;
  std::size_t line = 1;
};

// Recursive descent with one token of lookahead. mToken is the token not yet consumed: parseRecord
// and parseArray start with their first token in it and leave the one after their last. When next,
// parseRecord or parseArray returns false, fail has written mError and the callers pass the false
// straight up. The text and the error string are not copied and must outlive the parser.
class AsciiParser {
public:
  AsciiParser(const char* text, std::size_t size, std::string& error) : mText(text), mSize(size), mError(error) {}

  bool parse(FbxRecordDocument& document) {
    document.binary = false;
    if (!next()) return false;
    while (mToken.kind != TokenKind::End) {
      FbxRecord record;
      if (!parseRecord(record, 0)) return false;
      document.records.push_back(std::move(record));
    }
    if (document.records.empty()) return fail("no FBX record in the text");
    // The version is optional: without the header or a value, document.version is left as it was.
    // Clamping turns a negative number into 0 and keeps the cast in range.
    if (const FbxRecord* header = document.record("FBXHeaderExtension"))
      if (const FbxRecord* version = header->child("FBXVersion"); version && !version->values.empty())
        document.version = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(version->values.front().asInteger(), 0, std::numeric_limits<std::int32_t>::max()));
    return true;
  }

private:
  // Answers false so that callers can return it directly; the line is that of the token last
  // begun.
  bool fail(const std::string& what) {
    mError = "FBX ASCII, line " + std::to_string(mToken.line) + ": " + what;
    return false;
  }

  // Each character refused here is dealt with by next before it reads a word, so a word has at
  // least one character. Refusing another one here alone would give empty words and a position
  // that stops moving.
  static bool isWordChar(char c) {
    return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '{' || c == '}' || c == '"' ||
             c == ';' || c == ':');
  }

  // Reads the next token into mToken.
  bool next() {
    for (;;) {
      while (mPosition < mSize && (mText[mPosition] == ' ' || mText[mPosition] == '\t' || mText[mPosition] == '\r' ||
                                   mText[mPosition] == '\n')) {
        if (mText[mPosition] == '\n') ++mLine;
        ++mPosition;
      }
      if (mPosition < mSize && mText[mPosition] == ';') {
        while (mPosition < mSize && mText[mPosition] != '\n') ++mPosition;
        continue;
      }
      break;
    }
    // Set before the token is read, so an unclosed string is reported at its opening quote.
    mToken.line = mLine;
    if (mPosition >= mSize) {
      mToken.kind = TokenKind::End;
      return true;
    }
    const char c = mText[mPosition];
    if (c == '{' || c == '}' || c == ',') {
      mToken.kind = c == '{' ? TokenKind::Open : c == '}' ? TokenKind::Close : TokenKind::Comma;
      mToken.text = std::string_view(mText + mPosition, 1);
      ++mPosition;
      return true;
    }
    if (c == '"') {
      // The content is taken as it stands, with no escapes decoded; line ends in it still count
      // for later messages.
      const std::size_t start = ++mPosition;
      while (mPosition < mSize && mText[mPosition] != '"') {
        if (mText[mPosition] == '\n') ++mLine;
        ++mPosition;
      }
      if (mPosition >= mSize) return fail("string not closed");
      mToken.kind = TokenKind::String;
      mToken.text = std::string_view(mText + start, mPosition - start);
      ++mPosition;
      return true;
    }
    if (c == ':') return fail("':' without a name");
    const std::size_t start = mPosition;
    while (mPosition < mSize && isWordChar(mText[mPosition])) ++mPosition;
    mToken.text = std::string_view(mText + start, mPosition - start);
    if (mPosition < mSize && mText[mPosition] == ':') {
      ++mPosition;
      mToken.kind = TokenKind::Key;
    } else {
      mToken.kind = TokenKind::Value;
    }
    return true;
  }

  static bool wholeInteger(std::string_view text, std::int64_t& value) {
    const char* begin = text.data();
    // from_chars takes no leading '+'. Comparing ptr with the end refuses a partial read such as
    // "12ab". A number past int64 fails as out of range, and wordValue then tries it as a real.
    if (!text.empty() && text.front() == '+') ++begin;
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
  }
  static bool wholeReal(std::string_view text, double& value) {
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') ++begin;
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
  }

  // A bare word: a number when it reads as one, else its text ("T").
  static FbxRecordValue wordValue(std::string_view text) {
    FbxRecordValue value;
    std::int64_t integer = 0;
    double real = 0;
    // Integers go first, since "7" would also read as a real: 7 becomes 'L', 7.5 becomes 'D' and T
    // becomes 'S'.
    if (wholeInteger(text, integer)) {
      value.type = 'L';
      value.value = integer;
    } else if (wholeReal(text, real)) {
      value.type = 'D';
      value.value = real;
    } else {
      value.type = 'S';
      value.value = std::string(text);
    }
    return value;
  }

  bool parseRecord(FbxRecord& record, int depth) {
    // Bounds the recursion, which deep nesting would otherwise take past the stack. Top records
    // have depth 0, and depth kMaxDepth itself is still accepted.
    if (depth > FbxRecordReader::kMaxDepth)
      return fail("records nested deeper than " + std::to_string(FbxRecordReader::kMaxDepth));
    if (mToken.kind != TokenKind::Key) return fail("a record name followed by ':' expected");
    record.name = std::string(mToken.text);
    if (!next()) return false;
    // Values, separated by commas; long strings (embedded media) start after
    // a leading comma on the next line.
    if (mToken.kind == TokenKind::Comma && !next()) return false;
    // With no token for line ends, the list stops at the first value without a comma after it: in
    // "A: 1, 2 B: 3" record A gets 1 and 2. A comma after a value must be followed by another
    // value.
    if (mToken.kind == TokenKind::Value || mToken.kind == TokenKind::String) {
      for (;;) {
        FbxRecordValue value;
        if (mToken.kind == TokenKind::String) {
          value.type = 'S';
          value.value = std::string(mToken.text);
          if (!next()) return false;
        } else if (!mToken.text.empty() && mToken.text.front() == '*') {
          // next gives "*5" as an ordinary Value, so this test has to come before the one that
          // calls wordValue.
          if (!parseArray(value)) return false;
        } else if (mToken.kind == TokenKind::Value) {
          value = wordValue(mToken.text);
          if (!next()) return false;
        } else {
          return fail("a value expected after ',' in " + record.name);
        }
        record.values.push_back(std::move(value));
        if (mToken.kind != TokenKind::Comma) break;
        if (!next()) return false;
      }
    }
    if (mToken.kind == TokenKind::Open) {
      if (!next()) return false;
      while (mToken.kind != TokenKind::Close) {
        // Caught here to name the unclosed record; parseRecord would only ask for a record name.
        if (mToken.kind == TokenKind::End) return fail("'}' missing at the end of " + record.name);
        FbxRecord child;
        if (!parseRecord(child, depth + 1)) return false;
        record.children.push_back(std::move(child));
      }
      if (!next()) return false;
    }
    return true;
  }

  // "*count { a: item, item, ... }"; whole numbers make an int64 array.
  bool parseArray(FbxRecordValue& value) {
    std::int64_t count = 0;
    // The caller has seen the '*' that substr drops. The upper limit lets count fit the 32-bit
    // arrayLength.
    if (!wholeInteger(mToken.text.substr(1), count) || count < 0 || count > std::numeric_limits<std::uint32_t>::max())
      return fail("bad array length " + std::string(mToken.text));
    if (!next()) return false;
    if (mToken.kind != TokenKind::Open) return fail("'{' expected after the array length");
    if (!next()) return false;
    // Grown item by item rather than sized from the declared count, which is compared once the
    // items are read.
    std::vector<std::int64_t> integers;
    std::vector<double> reals;
    bool real = false;
    // A block without 'a:' is an empty array, which passes the count check only for "*0".
    if (mToken.kind == TokenKind::Key) {
      if (mToken.text != "a") return fail("array items must follow 'a:'");
      if (!next()) return false;
      while (mToken.kind == TokenKind::Value) {
        std::int64_t integer = 0;
        double item = 0;
        if (!real && wholeInteger(mToken.text, integer)) {
          integers.push_back(integer);
        } else if (wholeReal(mToken.text, item)) {
          if (!real) {
            // The first real takes the integers read so far with it: for 1, 2.5, 3 the list {1}
            // becomes {1.0, 2.5}, and 3 then goes to reals too.
            reals.assign(integers.begin(), integers.end());
            real = true;
          }
          reals.push_back(item);
        } else if (real && wholeInteger(mToken.text, integer)) {
          reals.push_back(static_cast<double>(integer));
        } else {
          return fail("array item '" + std::string(mToken.text) + "' is no number");
        }
        if (!next()) return false;
        // A comma right before the '}' is accepted, as the loop then ends on Close.
        if (mToken.kind != TokenKind::Comma) break;
        if (!next()) return false;
      }
    }
    if (mToken.kind != TokenKind::Close) return fail("'}' expected at the end of the array");
    if (!next()) return false;
    const std::size_t items = real ? reals.size() : integers.size();
    if (items != static_cast<std::size_t>(count))
      return fail("array holds " + std::to_string(items) + " items, " + std::to_string(count) + " declared");
    value.arrayLength = static_cast<std::uint32_t>(count);
    if (real) {
      value.type = 'd';
      value.value = std::move(reals);
    } else {
      value.type = 'l';
      value.value = std::move(integers);
    }
    return true;
  }

  const char* mText;
  std::size_t mSize;
  std::string& mError;
  std::size_t mPosition = 0;
  std::size_t mLine = 1;
  Token mToken;
};

} // namespace

// Names and strings are copied, so document does not depend on text afterwards. On failure it
// keeps the top records completed before the error.
bool parseAsciiRecords(const char* text, std::size_t size, FbxRecordDocument& document, std::string& error) {
  return AsciiParser(text, size, error).parse(document);
}

} // namespace fbxsdk_impl

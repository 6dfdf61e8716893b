#pragma once

#include <HttpKit/HttpKitExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::elasticsearch {

/// Writes the UTF-8 bytes of the content of a JSON string (the text between
/// its quotes) into [outBegin, outEnd), which is either the input itself or
/// does not overlap it. Returns the end of the output, or null on failure
/// with the reason in `error` when given. A "\u" surrogate pair becomes its
/// four-byte sequence; a lone surrogate fails.
HTTPKIT_EXPORT char* unescapeJsonString(const char* begin, const char* end, char* outBegin,
                                        char* outEnd, std::string* error);

/// Scans a search reply byte by byte, in any number of pieces, without
/// building a tree: each hit goes to `onHit` with its id (unescaped), its
/// "_source" and "highlight" objects as raw JSON text, its score text and the
/// "type" of its source. Also picks out the total hit count, the scroll id and
/// a top-level "error".
class HTTPKIT_EXPORT SearchResultParserInterface {
public:
  SearchResultParserInterface();
  virtual ~SearchResultParserInterface();

  /// False once the reply is known to be wrong (later bytes are refused).
  bool addData(const char* data, std::uint64_t size);
  /// True when the reply ended cleanly; otherwise `report`, when given,
  /// receives the scanner's state.
  bool finish(std::string* report);

  int getTotalHitCount() const { return mTotalHitCount; }
  const std::string& getScrollId() const { return mScrollId; }
  /// The captured top-level error, or why the scan failed.
  const std::string& getErrorMessage() const { return mValue; }

protected:
  virtual void onHit(const std::string& id, const std::string& source, const std::string& score,
                     const std::string& highlight, const std::string& type) = 0;

private:
  struct Lexer {
    int mArrayDepth = 0;
    int mObjectDepth = 0;
    bool mEscape = false;
    bool mInString = false;
    std::string mTokenSaved;
    const char* mTokenBegin = nullptr;
  };

  HTTPKIT_NO_EXPORT void onToken(const char* begin, const char* end);
  /// The unescaped id from the text token [begin, end).
  HTTPKIT_NO_EXPORT void takeId(const char* begin, const char* end);
  HTTPKIT_NO_EXPORT bool runsAllowed() const;
  HTTPKIT_NO_EXPORT const char* scanPlain(const char* p, const char* end);
  /// After a token that stops the block scan, takes the value it announced
  /// when [from, next) holds all of that value's bytes before `next`, the
  /// block's next event (its end when `nextIsEvent` is false). Returns where
  /// the byte loop takes over, or null when the block scan goes on.
  HTTPKIT_NO_EXPORT const char* takeAnnouncedValue(const char* from, const char* next,
                                                   bool nextIsEvent);
  HTTPKIT_NO_EXPORT const char* scanRuns(const char* p, const char* stop, const char* end);
  /// True when the scan must stop after this byte: see objectClosed.
  HTTPKIT_NO_EXPORT bool structuralByte(const char* p);
  HTTPKIT_NO_EXPORT void openString(const char* quote);
  HTTPKIT_NO_EXPORT void closeToken(const char* quote);
  /// closeToken for a token begun in earlier data.
  HTTPKIT_NO_EXPORT void closeSavedToken(const char* quote);
  HTTPKIT_NO_EXPORT void objectOpened(const char* brace);
  /// True when the brace ends the capture that kept a failed scan going.
  HTTPKIT_NO_EXPORT bool objectClosed(const char* brace);
  HTTPKIT_NO_EXPORT void arrayClosed();
  HTTPKIT_NO_EXPORT void dropExpectedText();
  HTTPKIT_NO_EXPORT void endScalar();
  HTTPKIT_NO_EXPORT void flushCapture(const char* upTo);

  std::string mScalar;
  std::string mToken;
  std::string mValue;
  std::string mHighlight;
  std::string mId;
  std::string mType;
  std::string mScore;
  std::string mScrollId;
  std::vector<char> mUnescaped;
  int mTotalHitCount = 0;
  int mHitsLevel = 0;
  int mNextIs = 0;
  bool mError = false;
  bool mCaptureValue = false;
  bool mCaptureHighlight = false;
  bool mCaptureScalar = false;
  const char* mCaptureBegin = nullptr;
  Lexer mLexer;
};

} // namespace qz::elasticsearch

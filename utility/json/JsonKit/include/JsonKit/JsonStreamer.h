#pragma once

#include <JsonKit/JsonKitExport.h>

#include <qzSystem/qzVariant.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace qz {
class qzIoDevice;

/// The small-layout JSON of a list or map on a standard stream (Json2Variant.h).
JSONKIT_EXPORT std::ostream& operator<<(std::ostream& stream,
                                        const qzVariant::qzVariantListImpl& list);
JSONKIT_EXPORT std::ostream& operator<<(std::ostream& stream,
                                        const qzVariant::qzVariantMapImpl& map);
} // namespace qz

namespace qz::json {

enum LevelType : std::uint32_t {
  LEVEL_ARRAY = 0,
  LEVEL_OBJECT = 1,
  /// Only returned by getCurrentLevelType.
  LEVEL_NONE = 2
};

/// One open array or object.
struct LvlCtx {
  std::uint32_t type;
  /// Members or elements written so far; only zero or not matters.
  std::uint32_t count;
};

/// The JSON text writer of the system: writes a document piece by piece onto
/// a byte device, in the small layout (no white space) or the pretty one
/// (line feeds and tabs inside objects, ", " between array elements).
///
/// Calling order: begin, writers that match the open levels (member writers
/// in objects, element writers in arrays, each opener closed by its closer),
/// end. Misuse, invalid UTF-8 in a text and values that have no JSON form set
/// an error flag; from then on writers write nothing until begin is called
/// with a good device. Device failures are not seen by the writers: begin and
/// end report the device's state.
///
/// Texts are UTF-8; where a text is given as pointer and length, a length of
/// 0 means "up to the terminating zero byte". Reals are written exactly
/// (every double reads back to the same bits); NaN and infinities as null.
///
/// The device is not owned. Everything a call writes reaches the device
/// before the call returns, in few device writes. A copy continues from the
/// same levels on the same device. One thread at a time.
class JSONKIT_EXPORT JsonStreamer {
public:
  explicit JsonStreamer(qzIoDevice* device = nullptr, bool pretty = false);
  JsonStreamer(const JsonStreamer& other);
  JsonStreamer& operator=(const JsonStreamer& other);
  ~JsonStreamer();

  /// Keeps the open levels; the error flag becomes (device is null).
  void setDevice(qzIoDevice* device, bool pretty);
  /// Starts a document (forgetting any open level) with LEVEL_ARRAY or
  /// LEVEL_OBJECT; the result and the error flag follow the device's state.
  bool begin(LevelType type);
  /// Closes the one open level; false on error or with another count of
  /// open levels; else the device's state.
  bool end();
  bool isStreamOk() const { return !mError; }
  void setError() { mError = true; }

  // Members of the innermost object.
  void fieldNull(const std::string& name);
  void fieldBool(const std::string& name, bool value);
  void fieldString(const std::string& name, const std::string& value);
  void fieldString(const std::string& name, const char* value, std::uint64_t length);
  void fieldVariant(const std::string& name, const qzVariant& value);
  void fieldVariant(const std::string& name, const qzVariant::qzVariantMapImpl& value);
  void fieldObjectBegin(const std::string& name);
  void arrayBegin(const std::string& name);
  /// The comma as for any member, then text unchanged: the key, separator
  /// and value. Only for JSON that a writer made.
  void fieldWriteRawJson(const std::string& text);

  // Elements of the innermost array.
  void arrayNull();
  void arrayBool(bool value);
  void arrayString(const std::string& value);
  void arrayString(const char* value, std::uint64_t length);
  void arrayVariant(const qzVariant& value);
  void arrayVariant(const qzVariant::qzVariantMapImpl& value);
  void arrayObjectBegin();
  void arrayBegin();

  /// Closes an object that is a member of an object.
  void fieldObjectEnd();
  /// Closes an object that is an element of an array.
  void arrayObjectEnd();
  /// Closes any array.
  void arrayEnd();

  /// Bytes as they are: no comma, no level check.
  void writeRawData(const char* data, std::uint64_t length);

  /// The escaped body of a UTF-8 text, without quotes; empty for invalid
  /// UTF-8 or a null text.
  static std::string ConvertToJsonString(const std::string& text);
  static std::string ConvertToJsonString(const char* text);
  /// The size of that body; 0 for invalid UTF-8 or a null text.
  static std::uint64_t ConvertToJsonStringSize(const std::string& text);
  static std::uint64_t ConvertToJsonStringSize(const char* text);

protected:
  /// Gathers the bytes of one call (and of the calls it makes) and hands
  /// them to the device when the outermost call ends.
  class CallScope {
  public:
    explicit CallScope(JsonStreamer& writer) : mWriter(writer) { ++writer.mCallDepth; }
    ~CallScope() {
      if (--mWriter.mCallDepth == 0) mWriter.flush();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

  private:
    JsonStreamer& mWriter;
  };

  LevelType getCurrentLevelType() const;

  void writeAsciiChar(char c);
  void writeBool(bool value);
  /// A quoted, escaped string; invalid UTF-8 sets the error flag (the
  /// closing quote is written all the same).
  void writeString(const std::string& text);
  void writeString(const char* text);
  void writeString(const char* text, std::uint64_t length);

  /// Steps shared by every member writer: the error and level checks, the
  /// comma, the name and the key separator. False when nothing may follow.
  bool startField(const char* name, std::uint64_t length);
  bool startField(const std::string& name) { return startField(name.data(), name.size()); }
  /// The same for an element writer: checks and comma.
  bool startArrayElement();
  void pushLevel(LevelType type) { mLevels.push_back(LvlCtx{type, 0}); }

  // The layout operations.
  void addCommaIfNeededPretty(LvlCtx& level);
  void addCommaIfNeededSmall(LvlCtx& level);
  void writeObjectBeginPretty();
  void writeObjectBeginSmall();
  void writeObjectEndPretty();
  void writeObjectEndSmall();

  static void StreamVariantMap(JsonStreamer& writer, const qzVariant::qzVariantMapImpl& map);
  static void StreamVariantList(JsonStreamer& writer, const qzVariant::qzVariantListImpl& list);
  static void StreamStringList(JsonStreamer& writer, const std::vector<std::string>& strings);

  friend class Json2Variant;
  friend std::ostream& qz::operator<<(std::ostream& stream,
                                      const qzVariant::qzVariantListImpl& list);
  friend std::ostream& qz::operator<<(std::ostream& stream, const qzVariant::qzVariantMapImpl& map);

private:
  JSONKIT_NO_EXPORT void bindLayout(bool pretty);
  JSONKIT_NO_EXPORT void writeInteger(std::int64_t value);
  JSONKIT_NO_EXPORT void writeReal(double value);
  /// The value of a variant (member or element alike).
  JSONKIT_NO_EXPORT void writeVariantValue(const qzVariant& value, bool asMember);
  JSONKIT_NO_EXPORT void writeTabs(std::size_t count);
  /// Closes the innermost object and checks the kind of the level below.
  JSONKIT_NO_EXPORT void closeObject(LevelType expectedBelow);

  void put(char c) {
    if (mPendingSize == sizeof mPending) flush();
    mPending[mPendingSize++] = c;
  }
  JSONKIT_NO_EXPORT void append(const char* data, std::size_t count);
  /// Exported: the inline scope of a derived writer flushes.
  void flush();
  struct PendingSink;

  std::vector<LvlCtx> mLevels;
  qzIoDevice* mDevice;
  const char* mKeySeparator;
  std::size_t mKeySeparatorLength;
  void (JsonStreamer::*mAddComma)(LvlCtx&);
  void (JsonStreamer::*mObjectBegin)();
  void (JsonStreamer::*mObjectEnd)();
  bool mError;
  bool mPretty;
  // Bytes of the call in progress; empty between calls.
  std::uint32_t mCallDepth = 0;
  std::uint32_t mPendingSize = 0;
  char mPending[512];
};

} // namespace qz::json

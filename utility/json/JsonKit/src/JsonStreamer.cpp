/*
 * Writes JSON text step by step onto a device while tracking the open arrays and objects. A writer
 * opens a CallScope, checks the innermost level, lets the bound layout put comma and brackets, and
 * gathers its bytes in mPending; they reach the device when the outermost scope closes. Both the
 * checks and the indentation read mLevels, so the order of bracket, comma, push and pop matters.
 * Misuse or bad text sets mError, after which member and element writers write nothing.
 */
#include <JsonKit/JsonStreamer.h>

#include "JsonNumberText.h"
#include "JsonParser.h"
#include "JsonTextEscape.h"

#include <qzSystem/qzIoDevice.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzIoDeviceByteCounter.h>

#include <cassert>
#include <cstring>

namespace qz::json {

namespace {

constexpr char kSmallSeparator[] = ":";
constexpr char kPrettySeparator[] = " : ";

// An empty std::string also arrives here with length 0; its data() is zero-terminated, so strlen
// gives 0 again. A null text is never measured and keeps the given length.
inline std::uint64_t lengthOf(const char* text, std::uint64_t length) {
  return length != 0 || !text ? length : std::strlen(text);
}

#ifndef NDEBUG
/// Whether text is one or more members as a writer makes them.
bool isWriterMadeMember(const std::string& text) {
  // Members alone are no JSON document, so they are put in braces first: "a":1 becomes {"a":1}.
  // The copy also gives the parser a writable buffer.
  std::string document = "{" + text + "}";
  JsonBlockAllocator allocator;
  JsonValue root;
  char* end = nullptr;
  // The parse must reach the last byte too, so a text that closes the object itself and goes on
  // behind it does not pass.
  return ParseJsonText(document.data(), &end, root, allocator) == PARSE_OK &&
         end == document.data() + document.size();
}
#endif

} // namespace

/// Lets the escaping write into the bytes of the call in progress.
struct JsonStreamer::PendingSink {
  JsonStreamer& writer;
  void append(const char* data, std::size_t count) { writer.append(data, count); }
};

JsonStreamer::JsonStreamer(qzIoDevice* device, bool pretty)
    : mDevice(device), mError(device == nullptr) {
  // Room for 64 levels up front; deeper nesting only makes the vector grow.
  mLevels.reserve(64);
  bindLayout(pretty);
}

// The pending bytes and the call depth are left out on purpose: between calls both are zero, and
// the copy starts with its own. The layout can be copied member by member, because the separator
// points to a static array and the method pointers are bound to no object.
JsonStreamer::JsonStreamer(const JsonStreamer& other)
    : mLevels(other.mLevels), mDevice(other.mDevice), mKeySeparator(other.mKeySeparator),
      mKeySeparatorLength(other.mKeySeparatorLength), mAddComma(other.mAddComma),
      mObjectBegin(other.mObjectBegin), mObjectEnd(other.mObjectEnd), mError(other.mError),
      mPretty(other.mPretty) {}

JsonStreamer& JsonStreamer::operator=(const JsonStreamer& other) {
  if (this != &other) {
    // Pending bytes belong to the old device, so they must go out before mDevice is replaced.
    flush();
    mLevels = other.mLevels;
    mDevice = other.mDevice;
    mKeySeparator = other.mKeySeparator;
    mKeySeparatorLength = other.mKeySeparatorLength;
    mAddComma = other.mAddComma;
    mObjectBegin = other.mObjectBegin;
    mObjectEnd = other.mObjectEnd;
    mError = other.mError;
    mPretty = other.mPretty;
  }
  return *this;
}

JsonStreamer::~JsonStreamer() = default;

void JsonStreamer::bindLayout(bool pretty) {
  mPretty = pretty;
  if (pretty) {
    mKeySeparator = kPrettySeparator;
    mAddComma = &JsonStreamer::addCommaIfNeededPretty;
    mObjectBegin = &JsonStreamer::writeObjectBeginPretty;
    mObjectEnd = &JsonStreamer::writeObjectEndPretty;
  } else {
    mKeySeparator = kSmallSeparator;
    mAddComma = &JsonStreamer::addCommaIfNeededSmall;
    mObjectBegin = &JsonStreamer::writeObjectBeginSmall;
    mObjectEnd = &JsonStreamer::writeObjectEndSmall;
  }
  mKeySeparatorLength = std::strlen(mKeySeparator);
}

void JsonStreamer::setDevice(qzIoDevice* device, bool pretty) {
  // Has to precede the change of device, for the same reason as in the assignment.
  flush();
  mDevice = device;
  mError = device == nullptr;
  bindLayout(pretty);
}

// --- Output ---------------------------------------------------------------

void JsonStreamer::append(const char* data, std::size_t count) {
  // With 500 bytes pending, 12 are free. A piece of 20 forces a flush and then starts the buffer
  // again; a piece of 600 could never fit and goes straight to the device. Flushing first in both
  // cases keeps the bytes in order.
  if (count > sizeof mPending - mPendingSize) {
    flush();
    if (count >= sizeof mPending) {
      if (mDevice) mDevice->writeBytes(data, count);
      return;
    }
  }
  std::memcpy(mPending + mPendingSize, data, count);
  mPendingSize += static_cast<std::uint32_t>(count);
}

void JsonStreamer::flush() {
  // The result of the write is not looked at here, since begin and end ask the device for its
  // state. Without a device the bytes are dropped, and the reset below makes room again.
  if (mPendingSize && mDevice) mDevice->writeBytes(mPending, mPendingSize);
  mPendingSize = 0;
}

void JsonStreamer::writeRawData(const char* data, std::uint64_t length) {
  CallScope scope(*this);
  append(data, lengthOf(data, length));
}

void JsonStreamer::writeAsciiChar(char c) {
  CallScope scope(*this);
  put(c);
}

void JsonStreamer::writeBool(bool value) {
  CallScope scope(*this);
  if (value)
    append("true", 4);
  else
    append("false", 5);
}

void JsonStreamer::writeString(const std::string& text) { writeString(text.data(), text.size()); }

void JsonStreamer::writeString(const char* text) { writeString(text, 0); }

void JsonStreamer::writeString(const char* text, std::uint64_t length) {
  CallScope scope(*this);
  length = lengthOf(text, length);
  put('"');
  PendingSink sink{*this};
  // Length 0 skips the escaping, so a null or empty text comes out as a bare pair of quotes.
  if (length && !EscapeJsonTextTo(text, text + length, sink, nullptr)) mError = true;
  put('"');
}

// Opens no CallScope, and neither do writeReal, writeTabs and the layout methods. The caller must
// hold one, or the bytes would stay in mPending until a later call flushes them.
void JsonStreamer::writeInteger(std::int64_t value) {
  char text[kNumberTextCapacity];
  append(text, FormatJsonInteger(value, text));
}

void JsonStreamer::writeReal(double value) {
  char text[kNumberTextCapacity];
  append(text, FormatJsonReal(value, text));
}

void JsonStreamer::writeTabs(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) put('\t');
}

// --- Layouts --------------------------------------------------------------

void JsonStreamer::addCommaIfNeededSmall(LvlCtx& level) {
  if (level.count != 0) put(',');
}

void JsonStreamer::addCommaIfNeededPretty(LvlCtx& level) {
  if (level.count == 0) return;
  // The level is already on the stack here, so mLevels.size() is the indentation of its members:
  // one tab in the outermost object, two in an object directly inside it. Arrays stay on one line.
  if (level.type == LEVEL_OBJECT) {
    append(",\n", 2);
    writeTabs(mLevels.size());
  } else {
    append(", ", 2);
  }
}

void JsonStreamer::writeObjectBeginSmall() { put('{'); }

void JsonStreamer::writeObjectBeginPretty() {
  // Runs before the new level is pushed, hence the extra tab. In the outermost object size() is 0
  // and the first member gets one tab, just as addCommaIfNeededPretty gives the later ones after
  // the push.
  append("{\n\t", 3);
  writeTabs(mLevels.size());
}

void JsonStreamer::writeObjectEndSmall() { put('}'); }

void JsonStreamer::writeObjectEndPretty() {
  put('\n');
  // Runs while the level is still on the stack, so the brace gets one tab less than the members:
  // none for the outermost object. The test for empty keeps the unsigned subtraction from wrapping
  // around.
  writeTabs(mLevels.empty() ? 0 : mLevels.size() - 1);
  put('}');
}

// --- Levels ---------------------------------------------------------------

LevelType JsonStreamer::getCurrentLevelType() const {
  // After an error the answer is LEVEL_NONE, whatever is still open.
  if (mError || mLevels.empty()) return LEVEL_NONE;
  return static_cast<LevelType>(mLevels.back().type);
}

bool JsonStreamer::startField(const char* name, std::uint64_t length) {
  if (mError) return false;
  if (mLevels.empty() || mLevels.back().type != LEVEL_OBJECT) {
    mError = true;
    return false;
  }
  (this->*mAddComma)(mLevels.back());
  // Raised only after the comma has been decided, because a count of 0 is what marks the first
  // member.
  ++mLevels.back().count;
  writeString(name, length);
  append(mKeySeparator, mKeySeparatorLength);
  return true;
}

bool JsonStreamer::startArrayElement() {
  if (mError) return false;
  if (mLevels.empty() || mLevels.back().type != LEVEL_ARRAY) {
    mError = true;
    return false;
  }
  (this->*mAddComma)(mLevels.back());
  ++mLevels.back().count;
  return true;
}

bool JsonStreamer::begin(LevelType type) {
  // Tests the device but not mError, since begin is a way out of the error state: the assignment
  // near the end sets the flag in both directions, so a good device clears an earlier error.
  if (!mDevice) return false;
  CallScope scope(*this);
  mLevels.clear();
  if (type == LEVEL_ARRAY)
    put('[');
  else if (type == LEVEL_OBJECT)
    (this->*mObjectBegin)();
  else
    return false;
  pushLevel(type);
  // The device's state includes the opening bytes.
  flush();
  mError = !mDevice->good();
  return !mError;
}

bool JsonStreamer::end() {
  if (mError) return false;
  // An inner array left open makes two levels, a missing begin makes none; both are misuse.
  if (mLevels.size() != 1) {
    mError = true;
    return false;
  }
  {
    // This scope closes before the device is asked for its state, so the closing bytes have been
    // flushed by then and a failure in writing them is reported.
    CallScope scope(*this);
    if (mLevels.back().type == LEVEL_ARRAY) {
      put(']');
    } else if (mLevels.back().type == LEVEL_OBJECT) {
      (this->*mObjectEnd)();
    } else {
      mError = true;
      return false;
    }
    mLevels.pop_back();
  }
  return mDevice->good();
}

void JsonStreamer::closeObject(LevelType expectedBelow) {
  if (mError || mLevels.empty() || mLevels.back().type != LEVEL_OBJECT) {
    mError = true;
    return;
  }
  CallScope scope(*this);
  (this->*mObjectEnd)();
  // The bracket above needs the level on the stack for its indentation, so the pop comes second
  // and the level below can be checked only afterwards. A wrong closer has then written its brace
  // already, and the error flag stops what follows. The outermost object has nothing below it and
  // must be closed by end instead.
  mLevels.pop_back();
  if (mLevels.empty() || mLevels.back().type != expectedBelow) mError = true;
}

void JsonStreamer::fieldObjectEnd() { closeObject(LEVEL_OBJECT); }

void JsonStreamer::arrayObjectEnd() { closeObject(LEVEL_ARRAY); }

void JsonStreamer::arrayEnd() {
  // Unlike closeObject, this makes no check of the level below, because an array closes the same
  // way as a member and as an element.
  if (mError || mLevels.empty() || mLevels.back().type != LEVEL_ARRAY) {
    mError = true;
    return;
  }
  CallScope scope(*this);
  put(']');
  mLevels.pop_back();
}

// --- Members --------------------------------------------------------------

void JsonStreamer::fieldNull(const std::string& name) {
  // Opened before startField, so that comma, name, separator and value are gathered together
  // instead of reaching the device one by one.
  CallScope scope(*this);
  if (startField(name)) append("null", 4);
}

void JsonStreamer::fieldBool(const std::string& name, bool value) {
  CallScope scope(*this);
  if (startField(name)) writeBool(value);
}

void JsonStreamer::fieldString(const std::string& name, const std::string& value) {
  fieldString(name, value.data(), value.size());
}

void JsonStreamer::fieldString(const std::string& name, const char* value, std::uint64_t length) {
  CallScope scope(*this);
  if (startField(name)) writeString(value, length);
}

void JsonStreamer::fieldVariant(const std::string& name, const qzVariant& value) {
  CallScope scope(*this);
  if (startField(name)) writeVariantValue(value, true);
}

void JsonStreamer::fieldVariant(const std::string& name, const qzVariant::qzVariantMapImpl& value) {
  CallScope scope(*this);
  // With the name p and a map holding x = 1, the small layout gives "p":{"x":1}. If a member fails
  // on the way, fieldObjectEnd sees the error flag and writes no brace.
  if (!startField(name)) return;
  (this->*mObjectBegin)();
  pushLevel(LEVEL_OBJECT);
  StreamVariantMap(*this, value);
  fieldObjectEnd();
}

void JsonStreamer::fieldObjectBegin(const std::string& name) {
  CallScope scope(*this);
  if (!startField(name)) return;
  (this->*mObjectBegin)();
  pushLevel(LEVEL_OBJECT);
}

void JsonStreamer::arrayBegin(const std::string& name) {
  CallScope scope(*this);
  if (!startField(name)) return;
  put('[');
  pushLevel(LEVEL_ARRAY);
}

void JsonStreamer::fieldWriteRawJson(const std::string& text) {
  // The check costs a full parse of the text, so it exists in debug builds only, together with its
  // helper.
  assert(isWriterMadeMember(text) && "fieldWriteRawJson takes only JSON that a writer made");
  CallScope scope(*this);
  if (mError) return;
  if (mLevels.empty() || mLevels.back().type != LEVEL_OBJECT) {
    mError = true;
    return;
  }
  (this->*mAddComma)(mLevels.back());
  // The text may hold several members but counts as one, which is enough to put a comma before the
  // next member.
  ++mLevels.back().count;
  append(text.data(), text.size());
}

// --- Elements -------------------------------------------------------------

void JsonStreamer::arrayNull() {
  CallScope scope(*this);
  if (startArrayElement()) append("null", 4);
}

void JsonStreamer::arrayBool(bool value) {
  CallScope scope(*this);
  if (startArrayElement()) writeBool(value);
}

void JsonStreamer::arrayString(const std::string& value) {
  arrayString(value.data(), value.size());
}

void JsonStreamer::arrayString(const char* value, std::uint64_t length) {
  CallScope scope(*this);
  if (startArrayElement()) writeString(value, length);
}

void JsonStreamer::arrayVariant(const qzVariant& value) {
  CallScope scope(*this);
  if (startArrayElement()) writeVariantValue(value, false);
}

void JsonStreamer::arrayVariant(const qzVariant::qzVariantMapImpl& value) {
  CallScope scope(*this);
  if (!startArrayElement()) return;
  (this->*mObjectBegin)();
  pushLevel(LEVEL_OBJECT);
  StreamVariantMap(*this, value);
  arrayObjectEnd();
}

void JsonStreamer::arrayObjectBegin() {
  CallScope scope(*this);
  if (!startArrayElement()) return;
  (this->*mObjectBegin)();
  pushLevel(LEVEL_OBJECT);
}

void JsonStreamer::arrayBegin() {
  CallScope scope(*this);
  if (!startArrayElement()) return;
  put('[');
  pushLevel(LEVEL_ARRAY);
}

// --- Variants -------------------------------------------------------------

void JsonStreamer::writeVariantValue(const qzVariant& value, bool asMember) {
  // The comma, and for a member the name, are already written by startField or startArrayElement.
  // The direct appends and writeInteger rely on the scope that the caller holds.
  switch (value.getType()) {
  case qzVariant::UNKNOWN:
    append("null", 4);
    break;
  case qzVariant::INTEGER:
    writeInteger(value.toInteger());
    break;
  case qzVariant::REAL:
    writeReal(value.toReal());
    break;
  case qzVariant::STRING:
    writeString(value.getString());
    break;
  case qzVariant::BOOL:
    writeBool(value.toBool());
    break;
  case qzVariant::STRINGLIST:
    put('[');
    pushLevel(LEVEL_ARRAY);
    StreamStringList(*this, value.getStringList());
    arrayEnd();
    break;
  case qzVariant::MAP:
    (this->*mObjectBegin)();
    pushLevel(LEVEL_OBJECT);
    StreamVariantMap(*this, value.getMap());
    // Here asMember tells closeObject which level to expect below: a map inside a list has an
    // array under it, a map inside a map an object.
    closeObject(asMember ? LEVEL_OBJECT : LEVEL_ARRAY);
    break;
  case qzVariant::LIST:
    put('[');
    pushLevel(LEVEL_ARRAY);
    StreamVariantList(*this, value.getList());
    arrayEnd();
    break;
  default: {
    // The remaining types go out as their text in quotes. An empty text counts as having no JSON
    // form: null fills the place of the value, and the error flag makes the whole document fail.
    const std::string text = value.toString();
    if (text.empty()) {
      append("null", 4);
      mError = true;
    } else {
      writeString(text);
    }
    break;
  }
  }
}

void JsonStreamer::StreamVariantMap(JsonStreamer& writer, const qzVariant::qzVariantMapImpl& map) {
  if (writer.mError) return;
  // Joins the members into few device writes. Nested maps and lists come back here through
  // writeVariantValue, so the recursion goes as deep as the data.
  CallScope scope(writer);
  // After a member has failed, startField refuses the others, so the rest of the loop runs without
  // writing.
  for (const auto& [key, value] : map) writer.fieldVariant(key, value);
}

void JsonStreamer::StreamVariantList(JsonStreamer& writer,
                                     const qzVariant::qzVariantListImpl& list) {
  if (writer.mError) return;
  CallScope scope(writer);
  for (const qzVariant& value : list) writer.arrayVariant(value);
}

void JsonStreamer::StreamStringList(JsonStreamer& writer, const std::vector<std::string>& strings) {
  if (writer.mError) return;
  CallScope scope(writer);
  for (const std::string& text : strings) writer.arrayString(text);
}

// --- Escaping on its own -------------------------------------------------

std::string JsonStreamer::ConvertToJsonString(const std::string& text) {
  std::vector<char> bytes;
  // Enough when nothing needs escaping; escapes let the vector grow.
  bytes.reserve(text.size());
  qzIoDeviceByteContainer<std::vector<char>> device(bytes);
  // What was escaped before an invalid sequence is dropped with the buffer, so the result is
  // complete or empty, never cut short.
  if (!EscapeJsonText(text.data(), text.data() + text.size(), &device)) return std::string();
  return std::string(bytes.data(), bytes.size());
}

std::string JsonStreamer::ConvertToJsonString(const char* text) {
  return text ? ConvertToJsonString(std::string(text)) : std::string();
}

std::uint64_t JsonStreamer::ConvertToJsonStringSize(const std::string& text) {
  // Sends the same escaping into a counting device, so the size follows what ConvertToJsonString
  // produces without storing the text. The three bytes a"b count as 4, because the quote gets a
  // backslash.
  qzIoDeviceByteCounter counter;
  if (!EscapeJsonText(text.data(), text.data() + text.size(), &counter)) return 0;
  return counter.getWrittenBytes();
}

std::uint64_t JsonStreamer::ConvertToJsonStringSize(const char* text) {
  return text ? ConvertToJsonStringSize(std::string(text)) : 0;
}

} // namespace qz::json

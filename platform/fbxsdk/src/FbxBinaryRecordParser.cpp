// The binary FBX form: a 27-byte header, then records. Each record starts
// with its end offset (absolute), its value count, the byte length of its
// value list and its name; then the values; then, when the record has
// children, the child records followed by an all-zero record header. A
// top-level all-zero header ends the record list (a footer follows, which
// is not read). Files from version 7500 on use 64-bit header fields.

#include "FbxBinaryFormat.h"
#include "FbxRecordReader.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <string_view>

namespace fbxsdk_impl {
namespace {

// zlib cannot inflate by more than this ratio (its maximal deflate ratio is
// about 1032:1); a declared size beyond it is a lie.
constexpr std::uint64_t kMaxInflateRatio = 1100;

class BinaryParser {
public:
  BinaryParser(const std::uint8_t* data, std::size_t size, std::string& error, const FbxRecordReader::Options& options)
      : mData(data), mSize(size), mError(error), mOptions(options) {}

  bool parse(FbxRecordDocument& document) {
    // The bytes between the signature's words and the version are not
    // checked: files that went through text-mode copies change them and
    // are otherwise sound.
    if (mSize < kBinaryHeaderSize) return fail(0, "file too short for the binary header");
    mVersion = readU32(kBinarySignatureSize + 2);
    if (mVersion < 7000 || mVersion > 7999)
      return fail(kBinarySignatureSize + 2, "unsupported FBX binary version " + std::to_string(mVersion) +
                                                " (7000 to 7999 are read)");
    mWide = mVersion >= kWideRecordVersion;
    mHeaderSize = mWide ? kWideRecordHeaderSize : kRecordHeaderSize;
    document.binary = true;
    document.version = mVersion;

    std::size_t position = kBinaryHeaderSize;
    for (;;) {
      if (steppedOver(position)) continue;
      FbxRecord record;
      bool isEnd = false;
      if (!parseRecord(position, mSize, record, isEnd, 0, std::string())) return false;
      if (isEnd) return true;
      document.records.push_back(std::move(record));
    }
  }

private:
  bool fail(std::size_t offset, const std::string& what) {
    mError = "FBX binary, at byte " + std::to_string(offset) + ": " + what;
    return false;
  }

  std::uint32_t readU32(std::size_t at) const {
    std::uint32_t value;
    std::memcpy(&value, mData + at, 4);
    return value;
  }
  std::uint64_t readU64(std::size_t at) const {
    std::uint64_t value;
    std::memcpy(&value, mData + at, 8);
    return value;
  }
  std::uint64_t readField(std::size_t at) const { return mWide ? readU64(at) : readU32(at); }

  // Steps over the top-level record at position when it is not one asked
  // for; a header that is cut short, ends the list or has an end offset
  // outside the file is left to parseRecord, which says what is wrong.
  bool steppedOver(std::size_t& position) const {
    if (mOptions.topLevel.empty() || mSize - position < mHeaderSize) return false;
    const std::size_t field = mWide ? 8 : 4;
    const std::uint64_t endOffset = readField(position);
    const std::size_t nameLength = mData[position + 3 * field];
    const std::size_t nameStart = position + mHeaderSize;
    if (endOffset <= nameStart || endOffset > mSize || nameLength > endOffset - nameStart) return false;
    const std::string_view name(reinterpret_cast<const char*>(mData + nameStart), nameLength);
    for (const std::string& wanted : mOptions.topLevel)
      if (name == wanted) return false;
    position = static_cast<std::size_t>(endOffset);
    return true;
  }

  // Whether the children of `name`, a child of `parent` at `depth`, are
  // read.
  bool readsChildrenOf(const std::string& parent, const std::string& name, int depth) const {
    if (depth != 1 || mOptions.objectContent.empty() || parent != "Objects") return true;
    for (const std::string& kind : mOptions.objectContent)
      if (name == kind) return true;
    return false;
  }

  // One record starting at `position`, inside `parent` (empty at the top),
  // which must end by `limit`; an all-zero header sets `isEnd` instead.
  bool parseRecord(std::size_t& position, std::size_t limit, FbxRecord& record, bool& isEnd, int depth,
                   const std::string& parent) {
    if (depth > FbxRecordReader::kMaxDepth)
      return fail(position, "records nested deeper than " + std::to_string(FbxRecordReader::kMaxDepth));
    if (limit - position < mHeaderSize) return fail(position, "record header cut short");
    const std::size_t field = mWide ? 8 : 4;
    const std::uint64_t endOffset = readField(position);
    const std::uint64_t valueCount = readField(position + field);
    const std::uint64_t valueBytes = readField(position + 2 * field);
    const std::size_t nameLength = mData[position + 3 * field];
    if (endOffset == 0) {
      if (valueCount != 0 || valueBytes != 0 || nameLength != 0) return fail(position, "bad end-of-list record");
      position += mHeaderSize;
      isEnd = true;
      return true;
    }
    const std::size_t start = position;
    if (endOffset <= start + mHeaderSize || endOffset > limit)
      return fail(start, "record end offset " + std::to_string(endOffset) + " outside its parent (ends at " +
                             std::to_string(limit) + ")");
    const std::size_t end = static_cast<std::size_t>(endOffset);
    std::size_t cursor = start + mHeaderSize;
    if (nameLength > end - cursor) return fail(cursor, "record name longer than the record");
    record.name.assign(reinterpret_cast<const char*>(mData + cursor), nameLength);
    cursor += nameLength;
    if (valueBytes > end - cursor)
      return fail(cursor, "value list of " + std::to_string(valueBytes) + " bytes longer than record " + record.name);
    if (valueCount > valueBytes) return fail(cursor, "more values than bytes in record " + record.name);
    const std::size_t valuesEnd = cursor + static_cast<std::size_t>(valueBytes);
    // Each value takes a byte at least: the count is bounded by the bytes.
    record.values.reserve(static_cast<std::size_t>(valueCount));
    for (std::uint64_t i = 0; i < valueCount; ++i) {
      FbxRecordValue value;
      if (!parseValue(cursor, valuesEnd, value)) return false;
      record.values.push_back(std::move(value));
    }
    if (cursor != valuesEnd) return fail(cursor, "value list length does not match its values in " + record.name);
    // An object whose content is not asked for ends with its values.
    if (cursor < end && readsChildrenOf(parent, record.name, depth)) {
      // Children, then an all-zero header that ends exactly at the record's end.
      if (end - cursor < mHeaderSize) return fail(cursor, "child list of " + record.name + " without its end record");
      const std::size_t childrenEnd = end - mHeaderSize;
      while (cursor < childrenEnd) {
        FbxRecord child;
        bool childIsEnd = false;
        if (!parseRecord(cursor, childrenEnd, child, childIsEnd, depth + 1, record.name)) return false;
        if (childIsEnd) return fail(cursor - mHeaderSize, "end record inside the child list of " + record.name);
        record.children.push_back(std::move(child));
      }
      for (std::size_t i = childrenEnd; i < end; ++i)
        if (mData[i] != 0) return fail(childrenEnd, "child list of " + record.name + " not closed by an end record");
    }
    position = end;
    return true;
  }

  bool parseValue(std::size_t& cursor, std::size_t end, FbxRecordValue& value) {
    if (cursor >= end) return fail(cursor, "value cut short");
    value.type = static_cast<char>(mData[cursor++]);
    const auto need = [&](std::size_t bytes) {
      if (end - cursor < bytes) return fail(cursor, std::string("value of type '") + value.type + "' cut short");
      return true;
    };
    switch (value.type) {
    case 'C':
      if (!need(1)) return false;
      value.value = std::int64_t(mData[cursor]);
      cursor += 1;
      return true;
    case 'Y': {
      if (!need(2)) return false;
      std::int16_t v;
      std::memcpy(&v, mData + cursor, 2);
      value.value = std::int64_t(v);
      cursor += 2;
      return true;
    }
    case 'I': {
      if (!need(4)) return false;
      std::int32_t v;
      std::memcpy(&v, mData + cursor, 4);
      value.value = std::int64_t(v);
      cursor += 4;
      return true;
    }
    case 'L': {
      if (!need(8)) return false;
      std::int64_t v;
      std::memcpy(&v, mData + cursor, 8);
      value.value = v;
      cursor += 8;
      return true;
    }
    case 'F': {
      if (!need(4)) return false;
      float v;
      std::memcpy(&v, mData + cursor, 4);
      value.value = double(v);
      cursor += 4;
      return true;
    }
    case 'D': {
      if (!need(8)) return false;
      double v;
      std::memcpy(&v, mData + cursor, 8);
      value.value = v;
      cursor += 8;
      return true;
    }
    case 'S':
    case 'R': {
      if (!need(4)) return false;
      const std::uint32_t length = readU32(cursor);
      cursor += 4;
      if (!need(length)) return false;
      value.value = std::string(reinterpret_cast<const char*>(mData + cursor), length);
      cursor += length;
      return true;
    }
    case 'b':
    case 'c':
    case 'i':
    case 'l':
    case 'f':
    case 'd':
      return parseArray(cursor, end, value);
    default:
      return fail(cursor - 1, "unknown value type " + std::to_string(static_cast<unsigned char>(value.type)));
    }
  }

  bool parseArray(std::size_t& cursor, std::size_t end, FbxRecordValue& value) {
    if (end - cursor < 12) return fail(cursor, "array header cut short");
    const std::uint32_t length = readU32(cursor);
    const std::uint32_t encoding = readU32(cursor + 4);
    const std::uint32_t stored = readU32(cursor + 8);
    cursor += 12;
    const std::size_t itemSize =
        value.type == 'b' || value.type == 'c' ? 1 : (value.type == 'i' || value.type == 'f') ? 4 : 8;
    const std::uint64_t bytes = std::uint64_t(length) * itemSize;
    if (stored > end - cursor) return fail(cursor, "array data longer than its record");
    if (bytes > FbxRecordReader::kMaxArrayBytes) return fail(cursor, "array of " + std::to_string(bytes) + " bytes");
    if (encoding == 0) {
      if (stored != bytes) return fail(cursor, "raw array size does not match its length");
    } else if (encoding == 1) {
      if (bytes > std::uint64_t(stored) * kMaxInflateRatio + 64)
        return fail(cursor, "compressed array claims more bytes than its data can hold");
    } else {
      return fail(cursor - 8, "unknown array encoding " + std::to_string(encoding));
    }
    value.arrayLength = length;
    const std::uint8_t* source = mData + cursor;
    const std::size_t sourceStart = cursor;
    cursor += stored;
    if (!mOptions.decodeArrays) {
      value.value = std::vector<std::int64_t>();
      return true;
    }
    std::vector<std::uint8_t> inflated;
    if (encoding == 1) {
      inflated.resize(static_cast<std::size_t>(bytes));
      if (!inflateExactly(source, stored, inflated)) return fail(sourceStart, "compressed array: " + mInflateError);
      source = inflated.data();
    }
    decodeItems(source, length, value);
    return true;
  }

  bool inflateExactly(const std::uint8_t* source, std::size_t size, std::vector<std::uint8_t>& target) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
      mInflateError = "zlib cannot start";
      return false;
    }
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = target.data();
    stream.avail_out = static_cast<uInt>(target.size());
    int result = inflate(&stream, Z_FINISH);
    const bool full = stream.avail_out == 0;
    if (result == Z_BUF_ERROR && full) {
      // The declared size is reached: the stream must end right here.
      std::uint8_t extra;
      stream.next_out = &extra;
      stream.avail_out = 1;
      result = inflate(&stream, Z_FINISH);
      if (result != Z_STREAM_END || stream.avail_out == 0) result = Z_DATA_ERROR;
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END || !full) {
      mInflateError = !full && result == Z_STREAM_END ? "fewer bytes than declared" : "data damaged or longer than declared";
      return false;
    }
    return true;
  }

  static void decodeItems(const std::uint8_t* source, std::uint32_t length, FbxRecordValue& value) {
    if (value.type == 'f' || value.type == 'd') {
      std::vector<double> items(length);
      for (std::uint32_t i = 0; i < length; ++i) {
        if (value.type == 'f') {
          float v;
          std::memcpy(&v, source + std::size_t(i) * 4, 4);
          items[i] = v;
        } else {
          std::memcpy(&items[i], source + std::size_t(i) * 8, 8);
        }
      }
      value.value = std::move(items);
      return;
    }
    std::vector<std::int64_t> items(length);
    for (std::uint32_t i = 0; i < length; ++i) {
      if (value.type == 'b' || value.type == 'c') {
        items[i] = source[i];
      } else if (value.type == 'i') {
        std::int32_t v;
        std::memcpy(&v, source + std::size_t(i) * 4, 4);
        items[i] = v;
      } else {
        std::memcpy(&items[i], source + std::size_t(i) * 8, 8);
      }
    }
    value.value = std::move(items);
  }

  const std::uint8_t* mData;
  std::size_t mSize;
  std::string& mError;
  const FbxRecordReader::Options& mOptions;
  std::uint32_t mVersion = 0;
  bool mWide = false;
  std::size_t mHeaderSize = kRecordHeaderSize;
  std::string mInflateError;
};

} // namespace

bool parseBinaryRecords(const std::uint8_t* data, std::size_t size, FbxRecordDocument& document, std::string& error,
                        const FbxRecordReader::Options& options) {
  return BinaryParser(data, size, error, options).parse(document);
}

} // namespace fbxsdk_impl

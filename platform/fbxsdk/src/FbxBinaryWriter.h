#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fbxsdk_impl {

/// Writes a binary FBX 7.4 file record by record, straight to the file:
/// record headers are written with placeholders and completed (end offset,
/// value count, value-list length) once the record is closed, in the buffer
/// when still there, in the file otherwise. Arrays of 128 bytes or more are
/// zlib-compressed.
///
/// Use: open; then for each record beginRecord, its values, its children
/// (nested beginRecord / endRecord) and endRecord; then finish, which closes
/// the top-level list, writes the footer and closes the file. Any failure
/// (a write, the close, a 32-bit limit of the 7.4 layout) makes ok() false
/// from then on, with error() saying what failed; finish answers ok().
/// One writer per file, used by one thread.
class FbxBinaryWriter {
public:
  static constexpr std::uint32_t kVersion = 7400;

  FbxBinaryWriter() = default;
  ~FbxBinaryWriter();
  FbxBinaryWriter(const FbxBinaryWriter&) = delete;
  FbxBinaryWriter& operator=(const FbxBinaryWriter&) = delete;

  /// Creates or truncates the file.
  bool open(const std::string& path);
  bool ok() const { return mError.empty(); }
  const std::string& error() const { return mError; }

  void beginRecord(std::string_view name);
  /// The current record has a child list even when no child follows
  /// ("References: { }").
  void markBlock();
  void endRecord();

  void boolean(bool value);
  void byte(char value);
  void int16(std::int16_t value);
  void int32(std::int32_t value);
  void int64(std::int64_t value);
  void real32(float value);
  void real64(double value);
  void string(std::string_view value);
  void raw(std::string_view bytes);
  void int32s(const std::int32_t* items, std::size_t count);
  void int64s(const std::int64_t* items, std::size_t count);
  void real64s(const double* items, std::size_t count);

  bool finish();

private:
  struct Open {
    std::uint64_t start;
    std::uint64_t valuesStart;
    std::uint32_t valueCount = 0;
    bool valuesClosed = false;
    bool hasChildren = false;
    bool block = false;
  };

  std::uint64_t position() const { return mFlushed + mBuffer.size(); }
  void put(const void* data, std::size_t size);
  template <class T> void putValue(const T& value) { put(&value, sizeof(T)); }
  void patch(std::uint64_t offset, std::uint32_t value);
  void flush();
  void fail(const std::string& what);
  void closeValues(Open& record);
  void beginValue(char type);
  void array(char type, const void* items, std::size_t count, std::size_t itemSize);
  std::uint32_t offset32(std::uint64_t offset);

  int mFile = -1;
  std::string mPath;
  std::vector<char> mBuffer;
  std::uint64_t mFlushed = 0;
  std::vector<Open> mOpen;
  std::vector<unsigned char> mCompressed;
  std::string mError;
};

} // namespace fbxsdk_impl

#pragma once

#include "FbxRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fbxsdk_impl {

/// Reads the record tree of an FBX file, binary (version 7.x, arrays raw or
/// zlib-compressed) or ASCII. Outside input: every size, offset and count is
/// checked against the bytes that are left, compressed arrays are inflated
/// to their declared size and no further, and nesting deeper than kMaxDepth
/// is refused; a failure says what was wrong and where (byte offset or
/// line). Stateless; may run on any thread.
struct FbxRecordReadOptions {
  /// Without it arrays keep only their type and length, which is all the
  /// importer needs and saves inflating geometry that assimp reads anyway.
  bool decodeArrays = true;
  /// Binary files: the names of the top-level records to read; the others
  /// are stepped over whole by their end offset (still checked against the
  /// file), their insides neither read nor checked. Empty: all of them.
  /// ASCII files are read whole.
  std::vector<std::string> topLevel;
  /// Binary files: the kinds of object (records inside the top-level
  /// Objects record) whose child records are read; an object of another
  /// kind keeps its values (id, name, class) and its children are stepped
  /// over as top-level records are. Empty: all of them.
  std::vector<std::string> objectContent;
};

class FbxRecordReader {
public:
  using Options = FbxRecordReadOptions;

  static constexpr int kMaxDepth = 64;
  /// The largest array accepted, in bytes once inflated.
  static constexpr std::uint64_t kMaxArrayBytes = std::uint64_t(1) << 30;

  static bool read(const std::uint8_t* data, std::size_t size, FbxRecordDocument& document, std::string& error,
                   const Options& options = Options());
  static bool readFile(const std::string& path, FbxRecordDocument& document, std::string& error,
                       const Options& options = Options());
  /// True when the bytes start with the binary form's signature.
  static bool isBinary(const std::uint8_t* data, std::size_t size);
};

/// The two parsers behind FbxRecordReader::read.
bool parseBinaryRecords(const std::uint8_t* data, std::size_t size, FbxRecordDocument& document, std::string& error,
                        const FbxRecordReader::Options& options);
bool parseAsciiRecords(const char* text, std::size_t size, FbxRecordDocument& document, std::string& error);

} // namespace fbxsdk_impl

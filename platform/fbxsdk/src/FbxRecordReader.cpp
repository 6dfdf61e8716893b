/*
 * Reads an FBX file into a record tree, picking the binary or the ASCII parser from the leading
 * bytes. readFile loads the whole file and hands the bytes to read, which does the picking through
 * isBinary.
 */
#include "FbxRecordReader.h"

#include "FbxBinaryFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace fbxsdk_impl {

bool FbxRecordReader::isBinary(const std::uint8_t* data, std::size_t size) {
  return size >= kBinarySignatureWords && std::memcmp(data, kBinarySignature, kBinarySignatureWords) == 0;
}

bool FbxRecordReader::read(const std::uint8_t* data, std::size_t size, FbxRecordDocument& document,
                           std::string& error, const Options& options) {
  // Clears what the caller's document held before, so a failed parse leaves no older records in
  // it.
  document = FbxRecordDocument();
  if (isBinary(data, size)) return parseBinaryRecords(data, size, document, error, options);
  return parseAsciiRecords(reinterpret_cast<const char*>(data), size, document, error);
}

bool FbxRecordReader::readFile(const std::string& path, FbxRecordDocument& document, std::string& error,
                               const Options& options) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
  if (!file) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[1 << 16];
  // fread returns 0 both at the end of the file and on an error, so ferror tells them apart below.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + got);
  if (std::ferror(file.get())) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!read(bytes.data(), bytes.size(), document, error, options)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

} // namespace fbxsdk_impl

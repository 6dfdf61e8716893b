#pragma once

// JSON document packs of version 2 written and read back by the tests, and
// the scratch folder they live in.

#include "DocumentPackRecords.h"

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace steptest {

/// The compression types a build names ("Raw", "Zip", "Lzma").
constexpr std::uint32_t kRaw = 257;
constexpr std::uint32_t kZip = 258;
constexpr std::uint32_t kLzma = 259;

inline std::string U32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

/// One record prefix with a length that need not be the text's.
inline std::string LengthAndText(std::uint32_t length, const std::string& text) {
  std::string record = U32(length);
  record.append(text);
  return record;
}

/// Records of a length and a text each; `raw` is appended as it is, after them.
inline std::string Records(const std::vector<std::string>& documents, const std::string& raw = "") {
  std::string stream;
  for (const std::string& document : documents)
    stream += U32(static_cast<std::uint32_t>(document.size())) + document;
  return stream + raw;
}

/// A pack file: the header words (`more` after the version and the code),
/// then `stream` through a compressor of `code`.
inline void WritePack(const std::string& path, std::uint32_t version, std::uint32_t code,
                      const std::string& stream, const std::vector<std::uint32_t>& more = {}) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string header = U32(version) + U32(code);
  for (const std::uint32_t word : more) header += U32(word);
  out.write(header.data(), header.size());
  qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
  auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(code, 6, 1u << 20);
  ASSERT_TRUE(compressor && compressor->beginDelegation(&device));
  compressor->writeBytes(stream.data(), stream.size());
  ASSERT_TRUE(compressor->endDelegation());
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), bytes.size());
}

/// The documents of a version 2 pack; fails the test when it is unreadable.
inline std::vector<std::string> ReadPackDocuments(const std::string& path) {
  std::vector<std::string> documents;
  kv::migration::steps::DocumentPackRecords records;
  EXPECT_TRUE(records.open(path)) << path;
  for (;;) {
    bool end = false;
    if (!records.readNextDocument(end)) {
      ADD_FAILURE() << "unreadable pack " << path;
      break;
    }
    if (end) break;
    documents.emplace_back(records.getReadBuffer().begin(), records.getReadBuffer().end());
  }
  return documents;
}

/// A fresh folder under $TMPDIR, removed with the object.
class ScratchFolder {
public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/qzsteps.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern;
    mPath = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return mPath; }
  std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
  std::string mPath;
};

} // namespace steptest

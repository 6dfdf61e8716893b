#include "DocumentPackRecords.h"

#include <JsonKit/Json2Variant.h>

#include <algorithm>
#include <fstream>

namespace kv::migration::steps {

namespace {

/// Up to `count` little-endian u32 words from the start of the file; false
/// when it cannot be opened or is shorter.
bool ReadHeaderWords(const std::string& pathUtf8, std::uint32_t* words, int count) {
  std::ifstream file(pathUtf8, std::ios::binary);
  if (!file) return false;
  for (int i = 0; i < count; ++i) {
    unsigned char bytes[4];
    if (!file.read(reinterpret_cast<char*>(bytes), 4)) return false;
    words[i] = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
               std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
  }
  return true;
}

} // namespace

const std::array<const char*, 6> DocumentPackRecords::kProjectDocumentIds = {
    "com.3davavi:indexmapping",    "com.3davavi:effectivities",     "com.3davavi:scripts",
    "com.3davavi:defaultsettings", "com.3davavi:converterscripts", "com.3davavi:projectstatus"};

DocumentPackRecords::DocumentPackRecords() { setDecompressorMemory(kDeviceMemory); }

DocumentPackRecords::Header DocumentPackRecords::ReadHeader(const std::string& pathUtf8,
                                                            std::uint32_t& compression) {
  std::uint32_t words[2] = {};
  if (!ReadHeaderWords(pathUtf8, words, 1)) return Header::Unreadable;
  if (words[0] != 2) return Header::OtherVersion;
  if (!ReadHeaderWords(pathUtf8, words, 2)) return Header::Unreadable;
  compression = words[1];
  return Header::Version2;
}

bool DocumentPackRecords::IsProjectDocument(const std::string& id) {
  return std::any_of(kProjectDocumentIds.begin(), kProjectDocumentIds.end(),
                     [&](const char* known) { return id == known; });
}

bool DocumentPackRecords::GetDocumentId(const qz::qzVariant::qzVariantMapImpl& document,
                                        std::string& id) {
  const auto found = document.find("_id");
  if (found == document.end() || found->second.getType() != qz::qzVariant::STRING) return false;
  id = found->second.getString();
  return true;
}

bool DocumentPackRecords::ReadProjectVersion(const std::string& pathUtf8,
                                             VersionMultiContainer& candidates,
                                             bool headerVersion3) {
  // Version, compression, then for version 3 the project's major and minor.
  std::uint32_t header[4] = {};
  if (!ReadHeaderWords(pathUtf8, header, 1)) return false;
  if (header[0] == 3 && headerVersion3) {
    if (!ReadHeaderWords(pathUtf8, header, 4)) return false;
    return candidates.addVersion(Version("KV_PROJECT_DB", static_cast<std::int32_t>(header[2]),
                                         static_cast<std::int32_t>(header[3])));
  }
  if (header[0] != 2) return false;
  DocumentPackRecords records;
  if (!records.open(pathUtf8)) return false;
  for (;;) {
    bool end = false;
    if (!records.readNextDocument(end) || end) return false;
    const std::vector<char>& text = records.getReadBuffer();
    qz::qzVariant::qzVariantMapImpl document;
    if (!qz::json::Json2Variant::Convert(text.data(), text.size(), document)) continue;
    std::string id;
    if (!GetDocumentId(document, id)) return false;
    if (!IsProjectDocument(id)) continue;
    const auto version = document.find("version");
    if (version == document.end() || version->second.getType() != qz::qzVariant::STRING)
      return false;
    return candidates.addVersion(Version("KV_PROJECT_DB", version->second.getString()));
  }
}

bool DocumentPackRecords::open(const std::string& pathUtf8) {
  if (!initJsonDocumentPack(pathUtf8)) return false;
  // The file may have been replaced since its header was looked at.
  if (getPackVersion() == 2) return true;
  closeJsonDocumentPack();
  return false;
}

} // namespace kv::migration::steps

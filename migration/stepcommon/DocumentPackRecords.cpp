/*
 * Inspects JSON document packs and opens them for pulling records. The static helpers read raw
 * header words with a plain stream; ReadProjectVersion uses those words to choose between taking
 * the version from the header and searching the records through the inherited reader.
 */
#include "DocumentPackRecords.h"

#include "BuildFolderReader.h"

#include <JsonKit/Json2Variant.h>

#include <algorithm>
#include <fstream>

namespace kv::migration::steps {

// IsProjectDocument compares the whole id, case included, so an id with a suffix added does not
// match.
const std::array<const char*, 6> DocumentPackRecords::kProjectDocumentIds = {
    "com.3davavi:indexmapping",    "com.3davavi:effectivities",     "com.3davavi:scripts",
    "com.3davavi:defaultsettings", "com.3davavi:converterscripts", "com.3davavi:projectstatus"};

DocumentPackRecords::DocumentPackRecords(std::uint64_t deviceMemory) {
  setDecompressorMemory(deviceMemory);
}

DocumentPackRecords::Header DocumentPackRecords::ReadHeader(const std::string& pathUtf8,
                                                            std::uint32_t& compression) {
  std::uint32_t words[2] = {};
  const int read = ReadHeaderWords(pathUtf8, words, 2);
  if (read < 1) return Header::Unreadable;
  // Tested before the second word is required: a 4-byte file holding 3 is OtherVersion, while one
  // holding 2 is Unreadable.
  if (words[0] != 2) return Header::OtherVersion;
  if (read < 2) return Header::Unreadable;
  compression = words[1];
  return Header::Version2;
}

int DocumentPackRecords::ReadHeaderWords(const std::string& pathUtf8, std::uint32_t* words,
                                         int count) {
  std::ifstream file(pathUtf8, std::ios::binary);
  int read = 0;
  unsigned char bytes[4];
  // Counts whole words only: a 10-byte file asked for four words answers 2, and the other entries
  // keep the caller's values.
  while (read < count && file && file.read(reinterpret_cast<char*>(bytes), 4)) {
    words[read++] = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                    std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
  }
  return read;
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
                                             bool headerVersion3,
                                             std::uint64_t deviceMemory) {
  // Version, compression, then for version 3 the project's major and minor.
  std::uint32_t header[4] = {};
  // Fewer than four words is no error yet: the version 2 path needs only the first one here, while
  // version 3 needs them all.
  const int read = ReadHeaderWords(pathUtf8, header, 4);
  if (read < 1) return false;
  if (header[0] == 3 && headerVersion3) {
    if (read < 4) return false;
    // A header of 3, compression, 8, 2 yields version 8.2.
    return candidates.addVersion(StoredMarkVersion("KV_PROJECT_DB", header[2], header[3]));
  }
  if (header[0] != 2) return false;
  DocumentPackRecords records(deviceMemory);
  if (!records.open(pathUtf8)) return false;
  for (;;) {
    bool end = false;
    // Reaching the end counts as failure, since no project document was met on the way.
    if (!records.readNextDocument(end) || end) return false;
    const std::vector<char>& text = records.getReadBuffer();
    qz::qzVariant::qzVariantMapImpl document;
    if (!qz::json::Json2Variant::Convert(text.data(), text.size(), document)) continue;
    std::string id;
    if (!GetDocumentId(document, id)) return false;
    if (!IsProjectDocument(id)) continue;
    // The first project document decides: when its version is missing or not a string, later ones
    // are not consulted.
    const auto version = document.find("version");
    if (version == document.end() || version->second.getType() != qz::qzVariant::STRING)
      return false;
    return candidates.addVersion(Version("KV_PROJECT_DB", version->second.getString()));
  }
}

bool DocumentPackRecords::open(const std::string& pathUtf8, std::uint32_t version) {
  // The pack must be opened first, as the version compared below comes from the reader's own parse
  // of the header.
  if (!initJsonDocumentPack(pathUtf8)) return false;
  // The file may have been replaced since its header was looked at.
  if (getPackVersion() == version) return true;
  closeJsonDocumentPack();
  return false;
}

} // namespace kv::migration::steps

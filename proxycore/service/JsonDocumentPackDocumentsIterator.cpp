/*
 * Reads a document pack one document at a time, giving the name and type first and the parsed
 * content on request. A caller runs initialize, then alternates getNextBatchOfDocuments with
 * stealCurrentDocument. The next read discards a document that was not fetched. mOk separates the
 * two meanings of false: it stays true at the end of the pack and turns false on an error.
 */
#include <DaemonRelayCore/JsonDocumentPackDocumentsIterator.h>

#include "DaemonRelayCoreLog.h"

#include <JsonKit/Json2Variant.h>

namespace kv::server {
namespace {

// A missing key gives an empty string, which the caller treats as an error for "id". Values that
// are not strings are converted to text.
std::string TextOf(const qz::qzVariant::qzVariantMapImpl& document, const char* key) {
  const auto found = document.find(key);
  if (found == document.end()) return std::string();
  return found->second.getType() == qz::qzVariant::STRING ? found->second.getString() : found->second.toString();
}

} // namespace

JsonDocumentPackDocumentsIterator::JsonDocumentPackDocumentsIterator() = default;
JsonDocumentPackDocumentsIterator::~JsonDocumentPackDocumentsIterator() = default;

bool JsonDocumentPackDocumentsIterator::initialize(const std::string& path) {
  mOk = false;
  mCurrentDocument.clear();
  if (!initJsonDocumentPack(path)) return false;
  if (getPackVersion() != 3) {
    kv::proxy::impl::Critical() << "Cannot restore .cdb file due to incorrect version" << getPackVersion();
    // The pack was opened before its version could be checked, so it has to be closed again here.
    closeJsonDocumentPack();
    return false;
  }
  mOk = true;
  return true;
}

bool JsonDocumentPackDocumentsIterator::getNextBatchOfDocuments(std::vector<std::string>& batch,
                                                                std::uint64_t maxCount,
                                                                kv::proxy::DocType& documentType) {
  // There is room for one parsed document only, so a larger batch would lose the content of the
  // earlier ones.
  if (maxCount != 1) {
    mOk = false;
    return false;
  }
  batch.clear();
  mCurrentDocument.clear();
  mTaken = false;
  bool end = false;
  if (!readNextDocument(end)) {
    mOk = false;
    return false;
  }
  // The regular end: mOk is left as it was, and batch is empty.
  if (end) return false;
  const std::vector<char>& record = getReadBuffer();
  if (!qz::json::Json2Variant::Convert(record.data(), record.size(), mCurrentDocument)) {
    mOk = false;
    kv::proxy::impl::Critical() << "JsonDocumentPackDocumentstIterator : Failed to parse json";
    return false;
  }
  std::string name = TextOf(mCurrentDocument, "id");
  const short type = kv::proxy::DocTypeFromName(TextOf(mCurrentDocument, "type"));
  if (name.empty() || type == kv::proxy::DT_Unknown) {
    kv::proxy::impl::Critical() << "JsonDocumentPackDocumentstIterator : Failed to get id of document";
    mOk = false;
    return false;
  }
  documentType = static_cast<kv::proxy::DocType>(type);
  batch.push_back(std::move(name));
  return true;
}

// Swaps instead of copying, so the content can be had once per read. A second call would get back
// what the caller's map held before, so mTaken makes it return an empty map.
void JsonDocumentPackDocumentsIterator::stealCurrentDocument(qz::qzVariant::qzVariantMapImpl& document) {
  if (mTaken) {
    document.clear();
    return;
  }
  mTaken = true;
  std::swap(mCurrentDocument, document);
}

} // namespace kv::server

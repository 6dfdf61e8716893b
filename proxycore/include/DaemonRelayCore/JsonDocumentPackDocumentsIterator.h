#pragma once

#include <DaemonRelayCore/BuildDocumentsIteratorInterface.h>

#include <MigrationEngine/JsonDocumentPackReader.h>

#include <qzSystem/qzVariantMapImpl.h>

namespace kv::server {

/// The documents of a JSON document pack (version 3 only), one per batch:
/// the document's "id" as the batch's only name, the code of its "type", and
/// the parsed document kept until the next call. A record that does not
/// parse, or lacks a name or a known type, ends the iteration with
/// isIteratorOk false. One thread at a time.
class DAEMONRELAYCORE_EXPORT JsonDocumentPackDocumentsIterator : public BuildDocumentsIteratorInterface,
                                                                 public kv::JsonDocumentPackReader {
public:
  JsonDocumentPackDocumentsIterator();
  ~JsonDocumentPackDocumentsIterator() override;

  /// Opens the pack; false when it cannot be opened (the reader says why)
  /// or is not of version 3 (CRITICAL with the version).
  bool initialize(const std::string& path);
  /// Only `maxCount` 1 is served; any other clears the ok flag.
  bool getNextBatchOfDocuments(std::vector<std::string>& batch, std::uint64_t maxCount,
                               kv::proxy::DocType& documentType) override;
  bool isIteratorOk() override { return mOk; }

  const qz::qzVariant::qzVariantMapImpl& getCurrentDocument() const { return mCurrentDocument; }
  /// Moves the current document into `document` once; later calls before
  /// the next read give an empty map.
  void stealCurrentDocument(qz::qzVariant::qzVariantMapImpl& document);

protected:
  void onBeginReadPack(qz::qzIoDeviceDelegable::DelegableType) override {}
  bool onDocument(const char*, std::uint64_t) override { return true; }
  void onEndReadPack() override {}

private:
  qz::qzVariant::qzVariantMapImpl mCurrentDocument;
  bool mTaken = false;
  bool mOk = true;
};

} // namespace kv::server

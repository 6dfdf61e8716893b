#pragma once

#include <PgRecordStore/DocStoreRiverPgIndexAdapter.h>

#include <list>
#include <string>

namespace kv::proxy {

/// What a program that runs field-index rivers tells the destination: the
/// mapping definition to build an index from, and which documents to index.
/// The destination owns it and calls it on the river's worker threads, one
/// call at a time.
class PGRECORDSTORE_EXPORT DocStoreRiverPgIndexAdapter::IndexationCustomizerInterface {
public:
  virtual ~IndexationCustomizerInterface();
  /// Fills the definition and its version; false selects the default definition.
  virtual bool getIndexMappingDefinition(qz::qzVariant::qzVariantMapImpl& definition,
                                         std::string& version) = 0;
  /// Erases the headers of documents that need no indexing; `needRestart`
  /// drops the whole batch and restarts the river. False is a failure.
  virtual bool filterDocuments(std::list<DocStoreRiver::DocStoreEntryHeader>& headers, bool& needRestart,
                               const bool& stop, const std::string& mappingDefinitionVersion) = 0;
};

} // namespace kv::proxy

#pragma once

// The working data of one field-index batch, from processDocument to
// uploadDocuments: the binary COPY data of "DocData", "DocId" and of every
// field the batch fills, and the statements that must run before them.

#include <PgRecordStore/DocStoreRiverPgIndexMapping.h>

#include <qzPgDatabase/qzPostgreCopyStreamWriter.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv::proxy {

/// A COPY buffer with its writer; the writer lives until finish() writes the trailer.
struct PgIndexCopyBuffer {
  using tDevice = qz::qzIoDeviceByteContainer<std::vector<char>>;

  PgIndexCopyBuffer() = default;
  // The device writes into `data` by reference: a copy or a move would
  // leave the writer filling the other object's vector.
  PgIndexCopyBuffer(const PgIndexCopyBuffer&) = delete;
  PgIndexCopyBuffer& operator=(const PgIndexCopyBuffer&) = delete;

  /// Empties the buffer and starts a new writer with its header.
  void reset(short columns) {
    writer.reset();
    device.reset();
    data.clear();
    device = std::make_unique<tDevice>(data);
    writer = std::make_unique<qz::pg::qzPostgreCopyStreamWriter>();
    if (writer->setParameters(device.get(), columns)) *writer << qz::pg::pgStreamFileHeader{};
  }
  /// Writes the trailer and drops the writer; true when all the data is sound.
  bool finish() {
    if (!writer) return true;
    *writer << qz::pg::pgStreamFileFooter{};
    const bool ok = writer->isValid() && !device->hasError();
    writer.reset();
    device.reset();
    return ok;
  }

  std::vector<char> data;
  std::unique_ptr<tDevice> device;
  std::unique_ptr<qz::pg::qzPostgreCopyStreamWriter> writer;
};

/// The rows of one field in the batch.
struct PgIndexFieldTable {
  static constexpr std::size_t kReservedBytes = 524288;

  explicit PgIndexFieldTable(const DocStoreRiverPgIndexAdapter::IndexMapping::Entry& fieldEntry)
      : entry(fieldEntry) {
    buffer.data.reserve(kReservedBytes);
    const bool interval = entry.type == qz::qzVariant::INTEGER || entry.type == qz::qzVariant::REAL ||
                          entry.type == qz::qzVariant::DATETIME;
    buffer.reset(interval ? 5 : 4);
  }

  std::int64_t rows = 0;
  DocStoreRiverPgIndexAdapter::IndexMapping::Entry entry;
  PgIndexCopyBuffer buffer;
};

/// One slot per field identifier (0 is never filled).
using tPgIndexFieldTables =
    std::array<std::unique_ptr<PgIndexFieldTable>, DocStoreRiverPgIndexAdapter::IndexMapping::kMaxFieldCount + 1>;

class DocStoreRiverPgIndexAdapter::BatchData : public DocStoreRiver::DstAdapter::AdapterDataInterface {
public:
  explicit BatchData(std::size_t documents) {
    docData.data.reserve(documents * 1024);
    docIds.data.reserve(documents * 256);
  }

  void reset() {
    docData.reset(2);
    docIds.reset(3);
    for (auto& slot : fields) slot.reset();
    statements.clear();
    firstDocId = 0;
    lastDocId = 0;
  }

  std::int64_t firstDocId = 0;
  std::int64_t lastDocId = 0;
  PgIndexCopyBuffer docData; ///< docid, doccontent
  PgIndexCopyBuffer docIds;  ///< docid, docname, ts
  tPgIndexFieldTables fields;
  std::string statements; ///< run before the field rows are copied; schema name in place
};

} // namespace kv::proxy

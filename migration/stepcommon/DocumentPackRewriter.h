#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kv {
class JsonDocumentPackReader;
}

namespace kv::migration::steps {

/// Rewrites the records of a JSON document pack into a new pack of version
/// 3, in two passes that never hold all documents in memory. The first pass
/// hands each record to a handler, which may drop it or replace its bytes,
/// and streams the kept records to part files beside the output
/// ("<output>_0", "<output>_1", ...; a file is closed and the next one
/// started once it holds the part size or more, so a part file may exceed
/// it by one record). The second pass reads them back in the order asked
/// for and writes them through the engine's pack writer. Memory holds one
/// record and one position per kept record, with its key when the order is
/// by key.
///
/// The steps' rewrites of "data.cdb" share it. One thread at a time; the
/// handler runs on the caller's thread. Part files are removed on every
/// path. Failures answer false with a CRITICAL line: the reader's and the
/// writer's own ("JsonDocumentPackReader : ...", "JsonDocumentPackWriter :
/// ..."), "Fail to open " + a part file's path, "Write error" for a part file
/// that cannot take a record, and for the second pass "Failed to get
/// document from input stream " / "Failed to write document in output
/// stream " followed by the record's key (order by key) or by "at id " and
/// its part file's number (reading order). A handler that answers false
/// says why itself. The output is incomplete after a failure: the caller
/// removes it.
class DocumentPackRewriter {
public:
  /// A part file is closed once it holds this many bytes or more.
  static constexpr std::uint64_t kPartFileSize = 104857600;

  enum class Order {
    /// The kept records in the order they were read.
    Reading,
    /// By (group, key), keys in byte order; a later record of the same key
    /// takes the place of the earlier one, which is not written.
    ByKey,
  };

  /// One record as the handler receives it and leaves it.
  struct Record {
    /// The record read, valid during the call only.
    const char* mBytes = nullptr;
    std::uint64_t mSize = 0;
    /// Leave the record out of the output.
    bool mDrop = false;
    /// Write mText in place of the bytes read.
    bool mRewritten = false;
    std::string mText;
    /// The record's key when the order is by key; mKey also names the record
    /// in log lines.
    std::int32_t mGroup = 0;
    std::string mKey;
  };
  /// False ends the run with false.
  using Handler = std::function<bool(Record& record)>;

  struct Settings {
    Order mOrder = Order::Reading;
    /// The project database version the output's header is stamped with.
    std::uint32_t mProjectDbMajor = 0;
    std::uint32_t mProjectDbMinor = 0;
    /// Compression level of the output, which is compressed as the input.
    int mLevel = 9;
    std::uint64_t mPartFileSize = kPartFileSize;
  };

  /// What a run did.
  struct Outcome {
    std::uint64_t mRecordsRead = 0;
    std::uint64_t mRecordsWritten = 0;
    /// Part files made (the last one may be empty).
    std::uint32_t mPartFiles = 0;
  };

  /// Rewrites the records of `input`, opened by the caller and not read yet
  /// (it is closed when the run ends), into a pack at `outputUtf8`.
  static bool Rewrite(JsonDocumentPackReader& input, const std::string& outputUtf8,
                      const Settings& settings, const Handler& handler,
                      Outcome* outcome = nullptr);
};

} // namespace kv::migration::steps

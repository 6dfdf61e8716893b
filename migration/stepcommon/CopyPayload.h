#pragma once

#include <qzPgDatabase/qzPostgreCopyStreamWriter.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreQueryInterface;
class qzPostgreSynchronousGenericQuery;
} // namespace qz::pg

namespace kv::migration::steps {

/// The rows of one "COPY ... FROM STDIN (FORMAT binary)" statement, built in
/// memory through the binary COPY writer and then fed to the statement.
/// Rows go through editWriter(): tuple begin, one field per column, tuple
/// end. The payload owns its bytes; one thread at a time.
class CopyPayload {
public:
  /// Where feedCopyPayload reads next, and how many bytes are left.
  struct Cursor {
    const char* mNext = nullptr;
    std::uint64_t mLeft = 0;
  };

  /// Starts the stream with its file header when the writer takes `columns`
  /// (1 or more); otherwise the payload is invalid and stays empty.
  explicit CopyPayload(short columns);
  /// Finishes the stream if that was not done.
  ~CopyPayload();
  CopyPayload(const CopyPayload&) = delete;
  CopyPayload& operator=(const CopyPayload&) = delete;

  qz::pg::qzPostgreCopyStreamWriter& editWriter() { return mWriter; }
  /// The header was written and no field broke the stream's rules.
  bool isValid() const { return mHeaderWritten && mWriter.isValid(); }

  /// Ends the stream: the file footer when the header was written, then the
  /// device goes; the bytes stay. Later calls do nothing.
  void finishCopyPayload();
  /// The stream so far (complete once finished).
  const std::vector<char>& getBytes() const { return mBytes; }

  /// Finishes the stream and runs `statement` (its COPY ... FROM STDIN
  /// reads the payload) on `query`; false when the stream is invalid (nothing
  /// sent) or the server refuses it (the query holds the error).
  bool execute(qz::pg::qzPostgreSynchronousGenericQuery& query, const std::string& statement);

  /// The copy-in callback: copies min(size, bytes left) bytes from the
  /// Cursor `cursor` into `buffer`, advances it and returns the count; 0
  /// once the payload is exhausted, which ends the data.
  static int feedCopyPayload(qz::pg::qzPostgreQueryInterface* query, char* buffer, int size,
                             std::string* error, void* cursor);

private:
  std::vector<char> mBytes;
  std::unique_ptr<qz::qzIoDeviceByteContainer<std::vector<char>>> mDevice;
  qz::pg::qzPostgreCopyStreamWriter mWriter;
  bool mHeaderWritten = false;
};

} // namespace kv::migration::steps

/*
 * Spills the kept records of a pack to part files, then reads them back in the wanted order into a
 * new pack. The Position that append fills in is the link between the passes: the first collects
 * positions in a vector or a map, the second walks that container. PartFiles must be used in the
 * order start, append, finishWriting, openForReading, read. After a failure copying stops, but the
 * closing steps still run.
 */
#include "DocumentPackRewriter.h"

#include "StepLog.h"

#include <MigrationEngine/JsonDocumentPackReader.h>
#include <MigrationEngine/JsonDocumentPackWriter.h>
#include <qzSystem/qzDirUtils.h>

#include <fstream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kv::migration::steps {

namespace {

/// Where the first pass put one record.
struct Position {
  // Number of the part file, as in its name; the offset counts from the start of that file.
  std::uint32_t mFile = 0;
  std::uint64_t mOffset = 0;
  std::uint64_t mLength = 0;
};

/// The part files of one run: written one after the other, read back at
/// random, removed with the object.
class PartFiles {
public:
  PartFiles(std::string outputUtf8, std::uint64_t limit)
      : mPrefix(std::move(outputUtf8) + "_"), mLimit(limit) {}
  ~PartFiles() {
    // Streams are closed before the removal, since some platforms refuse to delete an open file.
    mWriting.close();
    mReading.clear();
    for (std::uint32_t n = 0; n < mCount; ++n) qz::qzDirUtils::RemoveFileUtf8(path(n));
  }
  PartFiles(const PartFiles&) = delete;
  PartFiles& operator=(const PartFiles&) = delete;

  std::uint32_t count() const { return mCount; }

  bool start() { return openNext(); }

  // Needs a successful start, because the current file is number mCount - 1. With a limit of 100,
  // records of 60 and 70 bytes land in file 0 at offsets 0 and 60; the next one starts file 1 at
  // offset 0.
  bool append(const char* bytes, std::uint64_t length, Position& where) {
    where = {mCount - 1, mFill, length};
    if (!mWriting.write(bytes, static_cast<std::streamsize>(length))) {
      Log(qz::CRITICAL) << "Write error";
      return false;
    }
    mFill += length;
    return mFill < mLimit || openNext();
  }

  /// Closes the file being written; the first pass is over.
  bool finishWriting() {
    // close sets the fail bit when its last flush fails, and also when no file is open.
    mWriting.close();
    if (mWriting.fail()) {
      Log(qz::CRITICAL) << "Write error";
      return false;
    }
    return true;
  }

  // Keeps one stream open per part file, because reading by key jumps between files.
  bool openForReading() {
    for (std::uint32_t n = 0; n < mCount; ++n) {
      auto file = std::make_unique<std::ifstream>(path(n), std::ios::binary);
      if (!*file) {
        Log(qz::CRITICAL) << "Fail to open " << path(n);
        return false;
      }
      mReading.push_back(std::move(file));
    }
    return true;
  }

  bool read(const Position& where, std::vector<char>& bytes) {
    // Positions come from append: a bad one is a fault of this file.
    if (where.mFile >= mReading.size()) return false;
    std::ifstream& file = *mReading[where.mFile];
    bytes.resize(where.mLength);
    // Drops the error state of an earlier read, which would make seekg fail.
    file.clear();
    return file.seekg(static_cast<std::streamoff>(where.mOffset)) &&
           file.read(bytes.data(), static_cast<std::streamsize>(where.mLength));
  }

private:
  std::string path(std::uint32_t n) const { return mPrefix + std::to_string(n); }

  bool openNext() {
    // The call from start finds no open file and skips this; later calls must close the full part
    // first.
    if (mWriting.is_open() && !finishWriting()) return false;
    const std::string next = path(mCount);
    mWriting.clear();
    mWriting.open(next, std::ios::binary | std::ios::trunc);
    // Counted before the check: a file that was created must be removed.
    ++mCount;
    mFill = 0;
    if (!mWriting) {
      Log(qz::CRITICAL) << "Fail to open " << next;
      return false;
    }
    return true;
  }

  const std::string mPrefix;
  const std::uint64_t mLimit;
  std::ofstream mWriting;
  std::vector<std::unique_ptr<std::ifstream>> mReading;
  std::uint32_t mCount = 0;
  // Bytes in the current part file, which is also the offset of the next record.
  std::uint64_t mFill = 0;
};

/// Appends the record as the handler left it.
bool Keep(PartFiles& parts, const DocumentPackRewriter::Record& record, Position& where) {
  // The flag decides, not the text: an empty mText with mRewritten set is stored as a zero-length
  // record.
  if (record.mRewritten) return parts.append(record.mText.data(), record.mText.size(), where);
  return parts.append(record.mBytes, record.mSize, where);
}

} // namespace

bool DocumentPackRewriter::Rewrite(JsonDocumentPackReader& input, const std::string& outputUtf8,
                                   const Settings& settings, const Handler& handler,
                                   Outcome* outcome) {
  Outcome done;
  const bool byKey = settings.mOrder == Order::ByKey;
  kv::JsonDocumentPackWriter writer;
  if (!writer.initJsonDocumentPack(outputUtf8, input.getCompressionType(), settings.mLevel,
                                   settings.mProjectDbMajor, settings.mProjectDbMinor)) {
    input.closeJsonDocumentPack();
    if (outcome) *outcome = done;
    return false;
  }

  PartFiles parts(outputUtf8, settings.mPartFileSize);
  std::vector<Position> inOrder;
  // Pairs sort by group first, so (1, "b") is written before (2, "a").
  std::map<std::pair<std::int32_t, std::string>, Position> byName;
  bool ok = parts.start();
  while (ok) {
    bool end = false;
    ok = input.readNextDocument(end);
    if (!ok || end) break;
    ++done.mRecordsRead;
    const std::vector<char>& read = input.getReadBuffer();
    Record record;
    // Points into the reader's buffer, so Keep has to store the bytes before the next record is
    // read.
    record.mBytes = read.data();
    record.mSize = read.size();
    ok = handler(record);
    // After a handler failure the loop condition ends the loop; a dropped record just moves on to
    // the next.
    if (!ok || record.mDrop) continue;
    Position where;
    ok = Keep(parts, record, where);
    if (!ok) break;
    // With a repeated key only the position is replaced; the earlier bytes stay in their part file
    // and are never read back.
    if (byKey)
      byName.insert_or_assign({record.mGroup, std::move(record.mKey)}, where);
    else
      inOrder.push_back(where);
  }
  input.closeJsonDocumentPack();
  // finishWriting stands first so that it runs even when the first pass failed.
  ok = parts.finishWriting() && ok;

  if (ok) ok = parts.openForReading();
  std::vector<char> bytes;
  const auto copy = [&](const Position& where, const std::string& name) {
    if (!parts.read(where, bytes)) {
      Log(qz::CRITICAL) << "Failed to get document from input stream " << name;
      return false;
    }
    if (!writer.addDocument(bytes.data(), bytes.size())) {
      Log(qz::CRITICAL) << "Failed to write document in output stream " << name;
      return false;
    }
    ++done.mRecordsWritten;
    return true;
  };
  if (byKey) {
    for (auto at = byName.begin(); ok && at != byName.end(); ++at)
      ok = copy(at->second, at->first.second);
  } else {
    for (auto at = inOrder.begin(); ok && at != inOrder.end(); ++at)
      ok = copy(*at, "at id " + std::to_string(at->mFile));
  }
  // Closing finishes the compressed stream: a full disk shows here.
  ok = writer.closeJsonDocumentPack() && ok;
  done.mPartFiles = parts.count();
  // Filled in after a failure too, with the counts reached by then.
  if (outcome) *outcome = done;
  return ok;
}

} // namespace kv::migration::steps

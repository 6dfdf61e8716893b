/*
 * Writes a pack as a plain 16-byte header followed by one compressed stream of records, each a
 * four-byte length and then its bytes. Starting a pack puts the header in the file and then begins
 * the compressor over that same file; documents go through the compressor one after another, and
 * closing ends the stream and tells whether it all reached the file. Without an open pack, adding
 * and closing return false.
 */
#include <MigrationEngine/JsonDocumentPackWriter.h>

#include "MigrationLog.h"

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <fstream>
#include <limits>

namespace kv {

using kv::migration::impl::Log;

namespace {

// Low byte first whatever the byte order of the machine, which is how the reader's GetU32 puts it
// together: 258 becomes the bytes 2, 1, 0, 0.
void PutU32(char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

// The order of the members matters: they are destroyed last to first, so the compressor goes
// before the proxy it writes to, and the proxy before the stream it points at.
struct JsonDocumentPackWriter::Private {
  std::ofstream mFile;
  qz::qzIoDeviceStdStreamProxy mFileDevice{nullptr, &mFile};
  std::unique_ptr<qz::qzIoDeviceCompressorInterface> mCompressor;
};

JsonDocumentPackWriter::JsonDocumentPackWriter() = default;

// The result of closing is lost here, so a caller who must know whether the pack is whole has to
// close it explicitly.
JsonDocumentPackWriter::~JsonDocumentPackWriter() {
  if (isOpen()) closeJsonDocumentPack();
}

bool JsonDocumentPackWriter::isOpen() const { return mPrivate && mPrivate->mCompressor; }

bool JsonDocumentPackWriter::initJsonDocumentPack(const std::string& pathUtf8,
                                                  qz::qzIoDeviceDelegable::DelegableType kind,
                                                  int level) {
  return initJsonDocumentPack(pathUtf8, kind, level, kProjectDbMajor, kProjectDbMinor);
}

bool JsonDocumentPackWriter::initJsonDocumentPack(const std::string& pathUtf8,
                                                  qz::qzIoDeviceDelegable::DelegableType kind,
                                                  int level, std::uint32_t projectDbMajor,
                                                  std::uint32_t projectDbMinor) {
  if (isOpen()) return false;
  // Kept local until every step has succeeded: a failed start leaves the writer closed, although
  // an existing file at the path may already have been truncated.
  auto state = std::make_unique<Private>();
  state->mFile.open(pathUtf8, std::ios::binary | std::ios::trunc);
  char header[16];
  PutU32(header, kPackVersion);
  PutU32(header + 4, static_cast<std::uint32_t>(kind));
  PutU32(header + 8, projectDbMajor);
  PutU32(header + 12, projectDbMinor);
  // Written straight to the file, ahead of the compressor, because a reader needs the compression
  // kind before it can create its decompressor.
  if (!state->mFile || !state->mFile.write(header, sizeof header)) {
    Log(qz::CRITICAL) << "JsonDocumentPackWriter : Fail to create result file";
    return false;
  }
  state->mCompressor = qz::qzIoDeviceCompressFactory::CreateCompressor(kind, level, kCompressorMemory);
  if (!state->mCompressor) {
    Log(qz::CRITICAL) << "JsonDocumentPackWriter : Fail to create compressor device";
    return false;
  }
  if (!state->mCompressor->beginDelegation(&state->mFileDevice)) {
    Log(qz::CRITICAL) << "JsonDocumentPackWriter : Fail to initialize compressor device";
    return false;
  }
  mPrivate = std::move(state);
  return true;
}

bool JsonDocumentPackWriter::addDocument(const char* bytes, std::uint64_t length) {
  // A record of length 0 is what readers refuse as a bad size: taking one
  // would leave the rest of the pack unreadable.
  if (!isOpen() || length == 0 || length > std::numeric_limits<std::uint32_t>::max() || !bytes)
    return false;
  char prefix[4];
  PutU32(prefix, static_cast<std::uint32_t>(length));
  qz::qzIoDeviceCompressorInterface& out = *mPrivate->mCompressor;
  if (out.writeBytes(prefix, 4) != 4) return false;
  return out.writeBytes(bytes, length) == length;
}

bool JsonDocumentPackWriter::closeJsonDocumentPack() {
  if (!isOpen()) return false;
  // Moved out first, so the writer counts as closed whatever the outcome and a second call returns
  // false.
  std::unique_ptr<Private> state = std::move(mPrivate);
  // The stream must end before the file closes, since the compressor may still have bytes to
  // write. The fail() test after close() also catches a failed flush.
  const bool finished = state->mCompressor->endDelegation();
  state->mFile.close();
  if (!finished || state->mFile.fail()) {
    Log(qz::CRITICAL) << "JsonDocumentPackWriter : Fail to finalize compressor device";
    return false;
  }
  return true;
}

} // namespace kv

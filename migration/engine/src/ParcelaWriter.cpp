#include <MigrationEngine/ParcelaWriter.h>

#include <JsonKit/Json2Variant.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzOpenSSL/qzIoDeviceAesCipherer.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzSystem/qzFileReplace.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <openssl/rand.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include <ext/stdio_filebuf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::migration::buildpacker {

namespace {

constexpr std::size_t kStep = 1u << 20;
constexpr std::int32_t kLzmaFilter = 259;
constexpr const char* kWriteFailed = "could not write the package (disk full?)";

/// kWriteFailed with why the system refused, for a call that sets errno.
std::string WriteRefused(int code) { return std::string(kWriteFailed) + ": " + std::strerror(code); }

void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

/// The plain header: magic, version, derivation, salt, vector, properties.
std::string Header(const ParcelaWriteOptions& options, const std::vector<std::uint8_t>& salt,
                   const std::vector<std::uint8_t>& iv, const std::string& json) {
  std::string header(kParcelaMagic, sizeof kParcelaMagic);
  PutU32(header, options.mVersion);
  PutU32(header, kKdfPbkdf2Sha256);
  PutU32(header, options.mIterations);
  header.append(salt.begin(), salt.end());
  header.append(iv.begin(), iv.end());
  PutU32(header, static_cast<std::uint32_t>(json.size()));
  return header + json;
}

/// Header, entries and HMAC into `file`; false with `error`.
bool WriteTo(std::ostream& file, const std::string& passPhrase, const qz::qzVariant::qzVariantMapImpl& properties,
             const std::vector<ParcelaEntry>& entries, const ParcelaWriteOptions& options, std::string& error) {
  std::vector<std::uint8_t> salt(kSaltSize);
  std::vector<std::uint8_t> iv(kIvSize);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1 ||
      RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) {
    error = "no random bytes for the salt";
    return false;
  }
  std::vector<std::uint8_t> aesKey;
  std::vector<std::uint8_t> hmacKey;
  if (!DeriveParcelaKeys(passPhrase, salt, options.mIterations, aesKey, hmacKey)) {
    error = "the key derivation failed";
    return false;
  }
  std::string json;
  if (!qz::json::Json2Variant::Convert(properties, json, false) || json.size() > kMaxPropertiesBytes) {
    error = "the build properties cannot be written as JSON of at most 16 MiB";
    return false;
  }
  const std::string header = Header(options, salt, iv, json);

  qz::qzIoDeviceStdStreamProxy fileDevice(nullptr, &file);
  qz::qzIoDeviceHash hmac(qz::HASH_SHA256, reinterpret_cast<const char*>(hmacKey.data()), hmacKey.size());
  qz::qzIoDeviceAesCipherer cipherer(kStep);
  auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(kLzmaFilter, options.mLzmaLevel, 8u << 20);
  if (!compressor || !hmac.beginDelegation(&fileDevice) ||
      hmac.writeBytes(header.data(), header.size()) != header.size() || !cipherer.setCredentials(aesKey, iv) ||
      !cipherer.beginDelegation(&hmac) || !compressor->beginDelegation(&cipherer)) {
    error = "the cipher or compression stream could not start";
    return false;
  }
  const auto written = [&](const char* data, std::size_t size) {
    if (compressor->writeBytes(data, size) == size) return true;
    error = kWriteFailed;
    return false;
  };
  std::vector<char> buffer(kStep);
  for (const ParcelaEntry& entry : entries) {
    std::string prefix;
    PutU32(prefix, static_cast<std::uint32_t>(entry.mName.size()));
    prefix += entry.mName;
    PutU32(prefix, static_cast<std::uint32_t>(entry.mSize & 0xFFFFFFFFu));
    PutU32(prefix, static_cast<std::uint32_t>(entry.mSize >> 32));
    if (!written(prefix.data(), prefix.size())) return false;
    for (std::uint64_t at = 0; at < entry.mSize;) {
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), entry.mSize - at));
      if (!entry.mFill || !entry.mFill(at, buffer.data(), step)) {
        error = "could not read the bytes of entry \"" + entry.mName + "\"";
        return false;
      }
      if (!written(buffer.data(), step)) return false;
      at += step;
    }
  }
  std::string end;
  PutU32(end, 0);
  std::vector<std::uint8_t> digest;
  if (!written(end.data(), end.size()) || !compressor->endDelegation() || !cipherer.endDelegation() ||
      !hmac.endDelegation() || !hmac.getHash(digest) || digest.size() != kHmacSize) {
    // The streams hold bytes back until they end: a refused write often
    // shows only here.
    if (error.empty())
      error = fileDevice.hasError() ? kWriteFailed : "could not close the cipher or compression stream";
    return false;
  }
  file.write(reinterpret_cast<const char*>(digest.data()), static_cast<std::streamsize>(digest.size()));
  file.flush();
  if (!file) {
    error = "could not write the end of the package (disk full?)";
    return false;
  }
  return true;
}

/// The package into the fresh file `fd`, which stays the caller's, given
/// `mode` and synced; false with `error`.
bool WriteInto(int fd, mode_t mode, const std::string& passPhrase, const qz::qzVariant::qzVariantMapImpl& properties,
               const std::vector<ParcelaEntry>& entries, const ParcelaWriteOptions& options, std::string& error) {
  if (::fchmod(fd, mode) != 0) {
    error = std::string("could not set the mode of the package's temporary file: ") + std::strerror(errno);
    return false;
  }
  // The bytes go through the descriptor, never through a name that someone
  // could replace meanwhile. The stream owns a duplicate of it and closes
  // that, so that its last buffered bytes fail at the latest there.
  const auto noStream = [&error](int code) {
    error = std::string("could not open a stream on the package's temporary file: ") + std::strerror(code);
    return false;
  };
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return noStream(errno);
  __gnu_cxx::stdio_filebuf<char> buffer(copy, std::ios::out | std::ios::binary);
  if (!buffer.is_open()) { // no memory for the stream: the duplicate is still ours
    const int code = errno;
    ::close(copy);
    return noStream(code);
  }
  std::ostream file(&buffer);
  if (!WriteTo(file, passPhrase, properties, entries, options, error)) return false;
  if (!buffer.close()) {
    error = WriteRefused(errno);
    return false;
  }
  // On disk before the rename, so that the name never shows a torn package
  // after a crash; some file systems (network ones, quotas) report a full
  // disk only here.
  if (::fsync(fd) != 0) {
    error = WriteRefused(errno);
    return false;
  }
  return true;
}

} // namespace

ParcelaEntry ParcelaEntry::Bytes(std::string name, std::string bytes) {
  ParcelaEntry entry;
  entry.mName = std::move(name);
  entry.mSize = bytes.size();
  entry.mFill = [bytes = std::move(bytes)](std::uint64_t offset, char* data, std::size_t count) {
    if (offset > bytes.size() || bytes.size() - offset < count) return false;
    bytes.copy(data, count, static_cast<std::size_t>(offset));
    return true;
  };
  return entry;
}

bool WriteParcela(const std::string& pathUtf8, const std::string& passPhrase,
                  const qz::qzVariant::qzVariantMapImpl& properties, const std::vector<ParcelaEntry>& entries,
                  std::string& error, const ParcelaWriteOptions& options) {
  error.clear();
  if (options.mCheckNames) {
    std::set<std::string> seen;
    for (const ParcelaEntry& entry : entries)
      if (!IsSafeEntryName(entry.mName) || entry.mName.size() > kMaxEntryNameBytes || !seen.insert(entry.mName).second) {
        error = "refused entry name \"" + entry.mName + "\" (unsafe, too long or repeated)";
        return false;
      }
  }
  // The rename would put the package in place of a device or a pipe (as
  // root, of /dev/full itself) and answer true: a package is a regular
  // file. A folder is left to the rename, which refuses it.
  struct stat existing {};
  if (::stat(pathUtf8.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    error = "refused to write the package over " + pathUtf8 + ": not a regular file";
    return false;
  }
  // The fresh file is private: a new package is an ordinary file, readable
  // as the user's umask lets any new file be, and a package written again
  // keeps the permissions it had (a private one stays private).
  const mode_t mode = S_ISREG(existing.st_mode) ? existing.st_mode & 07777 : qz::qzFileReplace::NewFileMode();
  // Beside the target and renamed over it once whole: the name shows the
  // old package or the whole new one, never a torn one.
  qz::qzFileReplace::tStep failed = qz::qzFileReplace::StepNone;
  if (qz::qzFileReplace::ReplaceBesideUtf8(
          pathUtf8, [&](int fd) { return WriteInto(fd, mode, passPhrase, properties, entries, options, error); },
          &failed))
    return true;
  const int code = errno;
  const std::string why = std::strerror(code);
  switch (failed) {
  case qz::qzFileReplace::StepCreate:
    error = "could not create a temporary file beside " + pathUtf8 + ": " + why;
    break;
  case qz::qzFileReplace::StepClose:
    error = WriteRefused(code); // some file systems report a full disk only at the close
    break;
  case qz::qzFileReplace::StepRename:
    error = "could not rename the package to " + pathUtf8 + ": " + why;
    break;
  case qz::qzFileReplace::StepFill:
  case qz::qzFileReplace::StepNone:
    assert(!error.empty()); // the fill says what failed
    break;
  }
  return false;
}

bool FolderEntries(const std::string& folderUtf8, std::vector<ParcelaEntry>& entries, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code code;
  std::vector<std::string> names;
  // Symbolic links are not followed: a link would put a file from outside
  // the folder into the package. A file removed while the folder is read is
  // simply not listed.
  for (fs::directory_iterator it(fs::u8path(folderUtf8), code), end; !code && it != end; it.increment(code)) {
    std::error_code statusCode;
    if (fs::is_regular_file(it->symlink_status(statusCode)) && !statusCode)
      names.push_back(it->path().filename().string());
  }
  if (code) {
    error = "could not list " + folderUtf8 + ": " + code.message();
    return false;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folderUtf8 + "/" + name;
    ParcelaEntry entry;
    entry.mName = name;
    entry.mSize = fs::file_size(fs::u8path(path), code);
    if (code) {
      error = "could not read the size of " + path + ": " + code.message();
      return false;
    }
    // One stream per entry, opened at its first piece and kept for the next.
    auto stream = std::make_shared<std::ifstream>();
    entry.mFill = [path, stream](std::uint64_t offset, char* data, std::size_t count) {
      if (!stream->is_open()) stream->open(path, std::ios::binary);
      stream->seekg(static_cast<std::streamoff>(offset));
      stream->read(data, static_cast<std::streamsize>(count));
      return stream->good() || (stream->eof() && std::size_t(stream->gcount()) == count);
    };
    entries.push_back(std::move(entry));
  }
  return true;
}

} // namespace kv::migration::buildpacker

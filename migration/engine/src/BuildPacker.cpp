/*
 * Reads packed builds: a plain header, then an enciphered and compressed list of entries, then an
 * HMAC over all that precedes it. Unpacking is a pull chain: the entry reader asks the
 * decompressor, which draws on the decipherer, which draws on a bounded view of the file that
 * digests the enciphered bytes as they pass. Entries reach the disk while the HMAC is still
 * unknown, so UnpackParcela reports success only after the final comparison and empties the folder
 * on a failure. ReadHeader takes the header alone, needs no pass phrase and checks no HMAC.
 */
#include <MigrationEngine/BuildPacker.h>
#include <MigrationEngine/MigrationContext.h>

#include "MigrationIo.h"
#include "MigrationLog.h"

#include <JsonKit/Json2Variant.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzOpenSSL/qzIoDeviceAesDeCipherer.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzStringUtils.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::migration::buildpacker {

using impl::Log;
using impl::ReadFully;

namespace {

// In file order: magic, version, key derivation id, iterations, salt, IV and the length of the
// properties text. ReadParcelaHeader walks these offsets by hand, so a change here must be matched
// there.
constexpr std::uint64_t kFixedHeaderSize = 8 + 4 + 4 + 4 + kSaltSize + kIvSize + 4;
// Size of the one buffer through which Unpack moves data, so memory use does not grow with the
// size of an entry.
constexpr std::uint64_t kCopyStep = 1u << 20;
constexpr std::uint64_t kDecompressorMemory = 8u << 20;

// Little-endian whatever the host: the bytes 10 27 00 00 (hex) give 0x2710, that is 10000. The
// casts come before the shifts because a byte promoted to int could overflow when shifted by 24.
std::uint32_t GetU32(const unsigned char* in) {
  return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
         std::uint32_t(in[3]) << 24;
}

// Hands out at most a given number of bytes of its source (the AES stream
// must not read into the HMAC that follows it) and digests each of them.
class AuthenticatedBody : public qz::qzIoDevice {
public:
  // Holds references only, so the source and the digest must outlive it. The count covers what may
  // be read from the source's position at this moment.
  AuthenticatedBody(qz::qzIoDevice& source, std::uint64_t count, qz::qzIoDeviceHash& digest)
      : mSource(source), mDigest(digest), mLeft(count) {}
  // With 10 bytes left, a request for 4096 asks the source for 10, and the next one gets 0, which
  // the reader above sees as the end of the data.
  std::uint64_t readBytes(char* destination, std::uint64_t count) override {
    const std::uint64_t got = mSource.readBytes(destination, std::min(count, mLeft));
    mLeft -= got;
    // A digest that refuses bytes does not stop the read. The failure is remembered and surfaces
    // through hasError, which Unpack consults before it accepts the hash.
    if (got != 0 && mDigest.writeBytes(destination, got) != got) mFailed = true;
    return got;
  }
  std::uint64_t writeBytes(const char*, std::uint64_t) override { return 0; }
  bool hasError() const override { return mFailed || mSource.hasError(); }
  // Tells that the allowance is used up, not that the source has ended: the HMAC still follows in
  // the file.
  bool atEnd() const override { return mLeft == 0; }
  bool seekg(std::int64_t, SeekStart) override { return false; }
  bool seekp(std::int64_t, SeekStart) override { return false; }
  std::uint64_t tellg() override { return 0; }
  std::uint64_t tellp() override { return 0; }
  std::uint64_t getLeft() const { return mLeft; }

private:
  qz::qzIoDevice& mSource;
  qz::qzIoDeviceHash& mDigest;
  std::uint64_t mLeft;
  bool mFailed = false;
};

// Makes the parent folders of `name` under `root`; every one must be a real
// folder made here or by an earlier entry (a fresh root holds no links).
// `writeError` gets the errno of a failure that is the disk's (no room),
// not the package's (a name already there as something else).
bool MakeParents(const std::string& root, const std::string& name, std::string& error,
                 int& writeError) {
  // For "a/b/c.txt" this makes "a", then "a/b"; the last part has no slash after it and is left
  // for the caller to create. The root itself must exist already.
  std::size_t slash = name.find('/');
  while (slash != std::string::npos) {
    const std::string folder = root + "/" + name.substr(0, slash);
    if (::mkdir(folder.c_str(), 0755) != 0) {
      // Saved at once, since the lstat below may overwrite errno.
      const int code = errno;
      struct stat info {};
      // An existing folder is fine, as entries share parents. lstat does not follow links, so a
      // link to a folder fails the S_ISDIR test.
      if (code != EEXIST || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "cannot create the folder of entry " + name;
        if (code != EEXIST && code != ENOTDIR && code != ELOOP && code != ENAMETOOLONG) {
          writeError = code;
          error += std::string(": ") + std::strerror(code);
        }
        return false;
      }
    }
    slash = name.find('/', slash + 1);
  }
  return true;
}

} // namespace

// `available` is the size of the whole input, header included. On success the source stands just
// past the properties text, where the enciphered data begins. Fields are filled as they are
// checked, so a refusal may leave the earlier ones set.
bool ReadParcelaHeader(qz::qzIoDevice& source, std::uint64_t available, ParcelaHeader& header,
                       std::string& error) {
  header = ParcelaHeader();
  unsigned char fixed[kFixedHeaderSize];
  if (available < kFixedHeaderSize ||
      ReadFully(source, reinterpret_cast<char*>(fixed), kFixedHeaderSize) != kFixedHeaderSize) {
    error = "packed build header is truncated";
    return false;
  }
  if (std::memcmp(fixed, kParcelaMagic, sizeof kParcelaMagic) != 0) {
    error = "not a packed build (bad magic)";
    return false;
  }
  const unsigned char* at = fixed + sizeof kParcelaMagic;
  // Stored before the check so that ReadHeader can report the number of a version it refuses.
  header.mVersion = GetU32(at);
  if (header.mVersion != kParcelaFileVersion) {
    error = "unsupported packed build version " + std::to_string(header.mVersion);
    return false;
  }
  header.mKdf = GetU32(at + 4);
  header.mIterations = GetU32(at + 8);
  if (header.mKdf != kKdfPbkdf2Sha256) {
    error = "unknown key derivation " + std::to_string(header.mKdf);
    return false;
  }
  // The count comes from the file and sets the cost of the key derivation, so it is bounded here,
  // before a key is derived.
  if (header.mIterations == 0 || header.mIterations > kMaxIterations) {
    error = "refused key derivation iterations " + std::to_string(header.mIterations);
    return false;
  }
  at += 12;
  header.mSalt.assign(at, at + kSaltSize);
  header.mIv.assign(at + kSaltSize, at + kSaltSize + kIvSize);
  const std::uint32_t length = GetU32(at + kSaltSize + kIvSize);
  // Checked before the string is allocated, so a false length cannot demand a huge buffer. The
  // subtraction cannot wrap, because `available` was found to be at least the fixed size.
  if (length > kMaxPropertiesBytes || length > available - kFixedHeaderSize) {
    error = "packed build properties size " + std::to_string(length) + " passes what the file holds";
    return false;
  }
  std::string text(length, '\0');
  if (ReadFully(source, text.data(), length) != length) {
    error = "packed build properties are truncated";
    return false;
  }
  if (!qz::json::Json2Variant::Convert(text.data(), text.size(), header.mProperties)) {
    header.mProperties.clear();
    error = "packed build properties are not a JSON object";
    return false;
  }
  header.mSize = kFixedHeaderSize + length;
  return true;
}

// `version` is 0 when the file cannot be opened or its header is refused before the version was
// read; with an unsupported version it holds the number found. `header` is filled only on success.
bool ReadHeader(const std::string& pathUtf8, qz::qzVariant::qzVariantMapImpl& header,
                unsigned int& version, std::string& error) {
  header.clear();
  version = 0;
  // Opened at its end so that tellg gives the size; the seek that follows returns to the start.
  std::ifstream file(pathUtf8, std::ios::binary | std::ios::ate);
  if (!file) {
    error = "cannot open packed build " + pathUtf8;
    return false;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(file.tellg());
  file.seekg(0);
  qz::qzIoDeviceStdStreamProxy device(&file, nullptr);
  ParcelaHeader read;
  const bool ok = ReadParcelaHeader(device, size, read, error);
  version = read.mVersion;
  if (!ok) return false;
  header = std::move(read.mProperties);
  return true;
}

// One PBKDF2 run gives 64 bytes: the first 32 become the AES key, the last 32 the HMAC key. A
// writer must split them the same way. On failure both vectors keep what they held.
bool DeriveParcelaKeys(const std::string& passPhrase, const std::vector<std::uint8_t>& salt,
                       std::uint32_t iterations, std::vector<std::uint8_t>& aesKey,
                       std::vector<std::uint8_t>& hmacKey) {
  unsigned char material[64];
  const bool ok =
      PKCS5_PBKDF2_HMAC(passPhrase.data(), static_cast<int>(passPhrase.size()), salt.data(),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        sizeof material, material) == 1;
  if (ok) {
    aesKey.assign(material, material + 32);
    hmacKey.assign(material + 32, material + 64);
  }
  // Runs on failure too. OPENSSL_cleanse is used since a plain memset of a dying buffer may be
  // optimised away.
  OPENSSL_cleanse(material, sizeof material);
  return ok;
}

// Accepts relative names whose parts are neither empty, "." nor "..", so that joining one to the
// unpack folder cannot climb out of it. A NUL is refused because the system calls take C strings
// and would see a shorter name than the one checked.
bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name.size() > kMaxEntryNameBytes || name.front() == '/' ||
      name.find('\0') != std::string::npos || !qz::qzStringUtils::IsUtf8String(name))
    return false;
  std::size_t start = 0;
  // The bound is inclusive to catch a trailing slash: for "a/" the second round starts at 2, equal
  // to the size, and finds an empty part. For "a" the start becomes 2, past the size of 1, and the
  // loop ends.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool ParcelaEntryReader::readExact(char* destination, std::uint64_t count) {
  return ReadFully(mSource, destination, count) == count;
}

// An entry is a 4-byte name length, the name, an 8-byte size and the data; a length of 0 closes
// the list. The caller must drain the data through readData before asking for the next entry, or
// the stream would be misread as a header.
ParcelaEntryReader::Step ParcelaEntryReader::next(std::string& name, std::uint64_t& size) {
  name.clear();
  size = 0;
  if (mRemaining != 0) {
    mError = "entry read before the previous one ended";
    return ES_Failed;
  }
  unsigned char word[8];
  if (!readExact(reinterpret_cast<char*>(word), 4)) {
    mError = "entry list is truncated";
    return ES_Failed;
  }
  const std::uint32_t length = GetU32(word);
  if (length == 0) return ES_End;
  if (length > kMaxEntryNameBytes) {
    mError = "entry name of " + std::to_string(length) + " bytes is too long";
    return ES_Failed;
  }
  name.resize(length);
  if (!readExact(name.data(), length) || !readExact(reinterpret_cast<char*>(word), 8)) {
    name.clear();
    mError = "entry list is truncated";
    return ES_Failed;
  }
  if (!IsSafeEntryName(name)) {
    // Not quoted back whole: the name is outside input.
    mError = "unsafe entry name refused";
    name.clear();
    return ES_Failed;
  }
  // Low word first: the words 0 and 1 give 4294967296. The size is only a claim of the package; a
  // stream that ends sooner is noticed by readData.
  size = std::uint64_t(GetU32(word)) | std::uint64_t(GetU32(word + 4)) << 32;
  mRemaining = size;
  return ES_Entry;
}

// Returns 0 at the end of the entry or when nothing more can be read; getRemaining tells the two
// apart. After a short read the remainder stays above 0, so next() refuses to go on.
std::uint64_t ParcelaEntryReader::readData(char* destination, std::uint64_t count) {
  const std::uint64_t want = std::min(count, mRemaining);
  if (want == 0) return 0;
  const std::uint64_t got = ReadFully(mSource, destination, want);
  mRemaining -= got;
  if (got < want) mError = "entry data is truncated";
  return got;
}

namespace {

// The body of UnpackParcela, which empties the folder when this fails.
bool Unpack(const std::string& pathUtf8, const std::string& passPhrase,
            const std::string& folderUtf8, ParcelaHeader& header, std::string& error,
            const bool* cancel, std::uint32_t minimumIterations, int& writeError) {
  // A failure of this machine's disk, not of the package: `writeError` says
  // which, the message why.
  const auto writeFailed = [&](const std::string& what, int code) {
    // 0 in `writeError` means that the disk was not at fault, so a failure without an errno is
    // given EIO.
    writeError = code != 0 ? code : EIO;
    error = what + ": " + std::strerror(writeError);
  };
  std::ifstream file(pathUtf8, std::ios::binary | std::ios::ate);
  if (!file) {
    error = "cannot open packed build " + pathUtf8;
    return false;
  }
  const std::uint64_t fileSize = static_cast<std::uint64_t>(file.tellg());
  file.seekg(0);
  qz::qzIoDeviceStdStreamProxy fileDevice(&file, nullptr);
  if (!ReadParcelaHeader(fileDevice, fileSize, header, error)) return false;
  // The caller's lower bound, next to the upper one in ReadParcelaHeader, tested before the costly
  // derivation.
  if (header.mIterations < minimumIterations) {
    error = "refused key derivation iterations " + std::to_string(header.mIterations);
    return false;
  }
  // Also keeps `fileSize - kHmacSize` below from wrapping.
  if (fileSize < header.mSize + kHmacSize) {
    error = "packed build is truncated";
    return false;
  }
  std::vector<std::uint8_t> aesKey;
  std::vector<std::uint8_t> hmacKey;
  if (!DeriveParcelaKeys(passPhrase, header.mSalt, header.mIterations, aesKey, hmacKey)) {
    error = "key derivation failed";
    return false;
  }

  // The HMAC covers the header too: read it again through the digest.
  file.clear();
  file.seekg(0);
  qz::qzIoDeviceHash hmac(qz::HASH_SHA256, reinterpret_cast<const char*>(hmacKey.data()),
                          hmacKey.size());
  OPENSSL_cleanse(hmacKey.data(), hmacKey.size());
  // Ends just before the HMAC. It begins at offset 0, so the header is digested as well.
  AuthenticatedBody body(fileDevice, fileSize - kHmacSize, hmac);
  std::vector<char> buffer(kCopyStep);
  // The header that counts is the one the HMAC covers: the file may have
  // changed since the first read, so the copy read through the digest is
  // parsed again and replaces it (its IV deciphers the body). In steps of
  // the buffer: the properties may be far larger than it.
  std::string headerBytes;
  bool reread = hmac.beginDelegation(nullptr);
  // A header of 2.5 MiB is read as 1, 1 and 0.5 MiB.
  for (std::uint64_t left = header.mSize; reread && left != 0;) {
    const std::uint64_t step = std::min<std::uint64_t>(left, buffer.size());
    reread = ReadFully(body, buffer.data(), step) == step;
    if (reread) headerBytes.append(buffer.data(), step);
    left -= step;
  }
  ParcelaHeader authenticated;
  if (reread) {
    qz::qzIoDeviceByteContainer<std::string> headerDevice(headerBytes);
    // Equal sizes mean that the body now stands exactly where the enciphered data begins, as
    // exactly `header.mSize` bytes were taken from it.
    reread = ReadParcelaHeader(headerDevice, headerBytes.size(), authenticated, error) &&
             authenticated.mSize == header.mSize;
  }
  if (!reread) {
    error = "packed build header cannot be read again";
    return false;
  }
  header = std::move(authenticated);

  qz::qzIoDeviceAesDeCipherer decipherer;
  decipherer.setOutputErrorWhenBadKey(false);
  decipherer.setCredentials(aesKey, header.mIv);
  OPENSSL_cleanse(aesKey.data(), aesKey.size());
  std::unique_ptr<qz::qzIoDeviceDeCompressorInterface> decompressor =
      qz::qzIoDeviceCompressFactory::CreateDeCompressor(259, kDecompressorMemory);
  if (!decipherer.beginDelegation(&body)) {
    // The check constant did not decipher: as a damaged stream would.
    error = "cannot decipher the packed build (wrong pass phrase or damaged file)";
    return false;
  }
  if (!decompressor || !decompressor->beginDelegation(&decipherer)) {
    decipherer.clearDelegation();
    error = "cannot decompress the packed build";
    return false;
  }

  ParcelaEntryReader entries(*decompressor);
  bool ok = true;
  for (;;) {
    if (IsCancelRequested(cancel)) {
      error = "canceled";
      ok = false;
      break;
    }
    std::string name;
    std::uint64_t size = 0;
    const ParcelaEntryReader::Step step = entries.next(name, size);
    if (step == ParcelaEntryReader::ES_End) break;
    // A failed step short-circuits, so MakeParents never sees a refused name. It sets `error`
    // itself, whereas the reader's message has to be fetched.
    if (step == ParcelaEntryReader::ES_Failed || !MakeParents(folderUtf8, name, error, writeError)) {
      if (step == ParcelaEntryReader::ES_Failed) error = entries.getError();
      ok = false;
      break;
    }
    // The name has passed IsSafeEntryName inside next(), which keeps this path under the folder.
    const std::string target = folderUtf8 + "/" + name;
    // O_EXCL: a repeated name or anything already there is refused, never
    // overwritten nor followed.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      // An entry already there or a link in the way is the package's doing.
      const int code = errno;
      // `writeError` stays 0 here, so the caller can tell a faulty package from a disk problem.
      if (code == EEXIST || code == ELOOP || code == ENOTDIR || code == EISDIR)
        error = "cannot create entry " + name;
      else
        writeFailed("cannot create entry " + name, code);
      ok = false;
      break;
    }
    // An entry of size 0 skips the loop and leaves an empty file.
    while (ok && entries.getRemaining() != 0) {
      const std::uint64_t got = entries.readData(buffer.data(), buffer.size());
      if (got == 0) {
        error = entries.getError();
        ok = false;
        break;
      }
      // write may take less than asked: if it puts 700000 of 1048576 bytes, the next round offers
      // the other 348576.
      for (std::uint64_t written = 0; written < got;) {
        const ssize_t put = ::write(fd, buffer.data() + written, got - written);
        if (put <= 0) {
          // A write that puts nothing has no room for it.
          writeFailed("cannot write entry " + name, put == 0 ? ENOSPC : errno);
          ok = false;
          break;
        }
        written += static_cast<std::uint64_t>(put);
      }
      // Asked after each buffer too, so that a cancel need not wait for the end of a large entry.
      if (ok && IsCancelRequested(cancel)) {
        error = "canceled";
        ok = false;
      }
    }
    // Closed on failure as well, to release the descriptor. A close can report a write error that
    // was delayed, but it must not replace an earlier message.
    if (::close(fd) != 0 && ok) {
      writeFailed("cannot write entry " + name, errno);
      ok = false;
    }
    if (!ok) break;
  }

  // Taken apart from the reading end towards the file, without the closing checks that
  // endDelegation makes on the successful path.
  if (!ok) {
    decompressor->clearDelegation();
    decipherer.clearDelegation();
    hmac.clearDelegation();
    return false;
  }
  if (!decompressor->endDelegation() || !decipherer.endDelegation()) {
    hmac.clearDelegation();
    error = "packed build data is damaged";
    return false;
  }
  // Every byte before the HMAC must have passed through it.
  while (ReadFully(body, buffer.data(), buffer.size()) != 0) {
  }
  std::uint8_t computed[kHmacSize];
  std::uint8_t stored[kHmacSize];
  // The hash counts only if no read or digest failed and the allowance was used to the last byte;
  // a file that became shorter leaves some of it. The digest must be ended before its hash is
  // fetched.
  const bool digested = !body.hasError() && hmac.endDelegation() && body.getLeft() == 0 &&
                        hmac.getHash(computed, kHmacSize);
  // Reading may have left the end-of-file state set, which would make later reads fail.
  file.clear();
  file.seekg(static_cast<std::streamoff>(fileSize - kHmacSize));
  // CRYPTO_memcmp takes the same time wherever the first difference lies. The entries are already
  // on disk here, so returning false is what gets them removed.
  if (!digested ||
      ReadFully(fileDevice, reinterpret_cast<char*>(stored), kHmacSize) != kHmacSize ||
      CRYPTO_memcmp(computed, stored, kHmacSize) != 0) {
    error = "packed build fails its authentication (damaged file or wrong pass phrase)";
    return false;
  }
  return true;
}

} // namespace

// The folder should serve this package alone, since a failure empties it. `writeError` (may be
// null) receives 0 on success or when the disk was not the cause, otherwise an errno value.
bool UnpackParcela(const std::string& pathUtf8, const std::string& passPhrase,
                   const std::string& folderUtf8, ParcelaHeader& header, std::string& error,
                   const bool* cancel, std::uint32_t minimumIterations, int* writeError) {
  error.clear();
  int code = 0;
  const bool unpacked =
      Unpack(pathUtf8, passPhrase, folderUtf8, header, error, cancel, minimumIterations, code);
  if (writeError) *writeError = code;
  if (unpacked) return true;
  // A failed clean-up is only logged, so `error` still tells why the unpacking stopped.
  std::string clearError;
  if (!qz::qzDirUtils::ClearFolderUtf8(folderUtf8, false, &clearError))
    Log(qz::CRITICAL) << "Migration : cannot empty the unpack folder " << folderUtf8 << ": "
                      << clearError;
  return false;
}

} // namespace kv::migration::buildpacker

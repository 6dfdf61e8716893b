#pragma once

#include <MigrationEngine/MigrationEngineExport.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {
class qzIoDevice;
}

/// Packed builds (".parcela"): one file holding an unpacked build's folder,
/// enciphered with a pass phrase. The layout is in migration/README.md: a
/// plain header that anyone can read (the build properties included), an AES
/// stream over an LZMA stream of file entries, and an HMAC-SHA256 of every
/// byte before it.
namespace kv::migration::buildpacker {

/// "KV_PARCELA_FILE_VERSION": the only version this build reads and writes.
constexpr std::uint32_t kParcelaFileVersion = 2;
constexpr char kParcelaMagic[8] = {'Q', 'z', 'P', 'a', 'r', 'c', 'e', 'l'};
/// Key derivation 1: PBKDF2-HMAC-SHA-256 into 64 bytes (AES-256 key, then
/// HMAC key).
constexpr std::uint32_t kKdfPbkdf2Sha256 = 1;
constexpr std::uint32_t kDefaultIterations = 600000;
/// Above this a header would make the reader work for minutes.
constexpr std::uint32_t kMaxIterations = 20000000;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kIvSize = 16;
constexpr std::size_t kHmacSize = 32;
constexpr std::uint32_t kMaxPropertiesBytes = 16u << 20;
constexpr std::uint32_t kMaxEntryNameBytes = 4096;

/// The plain header of a packed build.
struct MIGRATIONENGINE_EXPORT ParcelaHeader {
  std::uint32_t mVersion = 0;
  std::uint32_t mKdf = 0;
  std::uint32_t mIterations = 0;
  std::vector<std::uint8_t> mSalt;
  std::vector<std::uint8_t> mIv;
  qz::qzVariant::qzVariantMapImpl mProperties;
  /// Bytes from the start of the file to the first byte of the AES stream.
  std::uint64_t mSize = 0;
};

/// Reads the header at the device's position; `available` is what the
/// source holds from there, against which every length is checked. False
/// with `error` for anything short, unknown or refused; the version is
/// filled as soon as it is read, so a refused version can be told.
MIGRATIONENGINE_EXPORT bool ReadParcelaHeader(qz::qzIoDevice& source, std::uint64_t available,
                                              ParcelaHeader& header, std::string& error);

/// Reads the header of a packed build file into `header` (the build
/// properties) and `version`; false with `error` when it cannot be read or
/// its version is refused. Needs no pass phrase.
MIGRATIONENGINE_EXPORT bool ReadHeader(const std::string& pathUtf8,
                                       qz::qzVariant::qzVariantMapImpl& header,
                                       unsigned int& version, std::string& error);

/// The AES-256 key and the HMAC key of a pass phrase; false only when
/// OpenSSL fails.
MIGRATIONENGINE_EXPORT bool DeriveParcelaKeys(const std::string& passPhrase,
                                              const std::vector<std::uint8_t>& salt,
                                              std::uint32_t iterations,
                                              std::vector<std::uint8_t>& aesKey,
                                              std::vector<std::uint8_t>& hmacKey);

/// An entry name that may be created under the unpack folder: relative,
/// UTF-8, without NUL, empty, "." or ".." components.
MIGRATIONENGINE_EXPORT bool IsSafeEntryName(const std::string& name);

/// Reads the plain entry stream: u32 name length, the name, u64 size, the
/// bytes; a name length of 0 ends it. Names are checked before they are
/// answered; nothing is allocated by a length read from the stream beyond
/// the name cap.
class MIGRATIONENGINE_EXPORT ParcelaEntryReader {
public:
  enum Step { ES_Entry, ES_End, ES_Failed };

  explicit ParcelaEntryReader(qz::qzIoDevice& source) : mSource(source) {}

  /// The next entry's name and size. After ES_Entry the caller must read
  /// exactly `size` bytes with readData before asking again.
  Step next(std::string& name, std::uint64_t& size);
  /// Up to `count` bytes of the current entry (never past it); 0 at its end
  /// or when the stream stops early (then getError is set).
  std::uint64_t readData(char* destination, std::uint64_t count);
  std::uint64_t getRemaining() const { return mRemaining; }
  const std::string& getError() const { return mError; }

private:
  bool readExact(char* destination, std::uint64_t count);

  qz::qzIoDevice& mSource;
  std::uint64_t mRemaining = 0;
  std::string mError;
};

/// Unpacks `pathUtf8` into the existing, empty folder `folderUtf8`: the
/// header, the key from the pass phrase, every entry as a new regular file
/// (parents made as needed), then the HMAC of the whole file, compared in
/// constant time. On any failure (unreadable header, a derivation weaker
/// than `minimumIterations`, wrong pass phrase, damaged or truncated data, an
/// unsafe or repeated name, a wrong HMAC, a cancel) the folder is emptied and
/// the answer is false with `error`; the pass phrase never appears in it.
/// `cancel` may be null; another thread may set it. `writeError` (may be
/// null) gets the errno of a failure to write into the folder (ENOSPC for a
/// full disk), which is this machine's and not the package's, and 0 on
/// every other answer.
MIGRATIONENGINE_EXPORT bool UnpackParcela(const std::string& pathUtf8,
                                          const std::string& passPhrase,
                                          const std::string& folderUtf8, ParcelaHeader& header,
                                          std::string& error, const bool* cancel = nullptr,
                                          std::uint32_t minimumIterations = kDefaultIterations,
                                          int* writeError = nullptr);

} // namespace kv::migration::buildpacker

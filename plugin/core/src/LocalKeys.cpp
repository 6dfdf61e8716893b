#include <LumerisPlugin/LocalKeys.h>

#include <qzOpenSSL/qzIoDeviceAesCipherer.h>
#include <qzOpenSSL/qzIoDeviceAesDeCipherer.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kv {

const char* const LocalKeys::sRecordFileName = "data.bin";
const char* const LocalKeys::sWrappingFileName = "data.bin.key";

namespace {

// Both files are a few dozen bytes; anything much longer is foreign.
constexpr std::size_t kMostFileBytes = 4096;
// The cipher devices' own buffers: as small as they allow, wiped with them.
constexpr std::uint64_t kCipherBuffer = 1024;

/// A byte buffer that wipes itself when it goes.
struct SecretBytes {
  std::vector<char> bytes;
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : bytes(size, '\0') {}
  ~SecretBytes() { wipe(); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  void wipe() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
  std::vector<std::uint8_t> slice(std::size_t from, std::size_t count) const {
    return std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(from),
                                     bytes.begin() + std::ptrdiff_t(from + count));
  }
};

void wipe(std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

/// The whole file when it holds at most kMostFileBytes bytes.
bool readSmallFile(const std::string& path, SecretBytes& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.bytes.assign(kMostFileBytes + 1, '\0');
  std::size_t size = 0;
  bool good = true;
  while (size < out.bytes.size()) {
    const ssize_t n = ::read(fd, out.bytes.data() + size, out.bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) good = false;
    if (n <= 0) break;
    size += std::size_t(n);
  }
  ::close(fd);
  OPENSSL_cleanse(out.bytes.data() + size, out.bytes.size() - size);
  out.bytes.resize(size);
  return good && size <= kMostFileBytes;
}

/// Replaces the file's content, mode 0600 whether it existed or not. True
/// when every byte was written and the file closed without error.
bool writePrivateFile(const std::string& path, const std::vector<char>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool good = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  while (good && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) good = false;
    else done += std::size_t(n);
  }
  if (good && ::fsync(fd) != 0) good = false;
  if (::close(fd) != 0) good = false;
  return good;
}

/// Deciphers `blob` with the wrapping key file's 32 bytes into a plain
/// record; false for a stream that does not decipher whole.
bool unprotect(const SecretBytes& wrapping, std::vector<char>& blob, SecretBytes& plain) {
  if (wrapping.bytes.size() != 2 * LocalKeys::kKeySize) return false;
  qz::qzIoDeviceByteContainer<std::vector<char>> source(blob);
  qz::qzIoDeviceAesDeCipherer decipherer(kCipherBuffer);
  decipherer.setOutputErrorWhenBadKey(false);
  std::vector<std::uint8_t> key = wrapping.slice(0, LocalKeys::kKeySize);
  std::vector<std::uint8_t> iv = wrapping.slice(LocalKeys::kKeySize, LocalKeys::kKeySize);
  const bool set = decipherer.setCredentials(key, iv);
  wipe(key);
  wipe(iv);
  if (!set || !decipherer.beginDelegation(&source)) return false;
  // The stream does not carry the data's length: exactly a record is read,
  // and the digest and padding checked at the end fail for any other size.
  plain.bytes.assign(LocalKeys::kRecordSize, '\0');
  std::uint64_t size = 0;
  while (size < plain.bytes.size()) {
    const std::uint64_t n = decipherer.readBytes(plain.bytes.data() + size, plain.bytes.size() - size);
    if (n == 0) break;
    size += n;
  }
  if (size != plain.bytes.size() || !decipherer.endDelegation()) {
    decipherer.clearDelegation();
    size = 0;
  }
  decipherer.clearCredentials();
  OPENSSL_cleanse(plain.bytes.data() + size, plain.bytes.size() - size);
  plain.bytes.resize(size);
  return size == LocalKeys::kRecordSize;
}

/// Enciphers the record under the wrapping key and vector, with the digest
/// that lets the reader tell a damaged stream.
bool protect(const SecretBytes& wrapping, const SecretBytes& record, std::vector<char>& blob) {
  qz::qzIoDeviceByteContainer<std::vector<char>> target(blob);
  qz::qzIoDeviceAesCipherer cipherer(kCipherBuffer);
  std::vector<std::uint8_t> key = wrapping.slice(0, LocalKeys::kKeySize);
  std::vector<std::uint8_t> iv = wrapping.slice(LocalKeys::kKeySize, LocalKeys::kKeySize);
  const bool set = cipherer.setCredentials(key, iv) && cipherer.addMd5(true);
  wipe(key);
  wipe(iv);
  if (!set || !cipherer.beginDelegation(&target)) return false;
  const bool written = cipherer.writeBytes(record.bytes.data(), record.bytes.size()) == record.bytes.size();
  const bool ended = cipherer.endDelegation();
  cipherer.clearCredentials();
  return written && ended && !target.hasError();
}

std::uint64_t tagOf(const SecretBytes& record) {
  std::uint64_t tag = 0;
  for (int i = 7; i >= 0; --i) tag = (tag << 8) | static_cast<unsigned char>(record.bytes[std::size_t(i)]);
  return tag;
}

bool randomBytes(char* target, std::size_t count) {
  return RAND_bytes(reinterpret_cast<unsigned char*>(target), int(count)) == 1;
}

} // namespace

bool LocalKeys::get(const std::string& folderUtf8, std::vector<char>& key, std::vector<char>& iv) {
  // No folder is not the root folder: nothing is read or written.
  if (folderUtf8.empty()) return false;
  const std::string recordPath = folderUtf8 + "/" + sRecordFileName;
  const std::string wrappingPath = folderUtf8 + "/" + sWrappingFileName;

  {
    SecretBytes wrapping;
    SecretBytes stored;
    if (readSmallFile(wrappingPath, wrapping) && readSmallFile(recordPath, stored)) {
      SecretBytes plain;
      if (unprotect(wrapping, stored.bytes, plain) && tagOf(plain) == kRecordTag) {
        key.assign(plain.bytes.begin() + 8, plain.bytes.begin() + 8 + kKeySize);
        iv.assign(plain.bytes.begin() + 8 + kKeySize, plain.bytes.end());
        return true;
      }
    }
  }

  // New values. The time mixed into the generator's seed is the historical
  // addition; the generator seeds itself from the system in any case.
  const std::uint32_t now = std::uint32_t(std::time(nullptr));
  RAND_seed(&now, sizeof now);
  key.assign(kKeySize, '\0');
  iv.assign(kKeySize, '\0');
  SecretBytes wrapping(2 * kKeySize);
  if (!randomBytes(key.data(), kKeySize) || !randomBytes(iv.data(), kKeySize) ||
      !randomBytes(wrapping.bytes.data(), wrapping.bytes.size()))
    return false;

  SecretBytes record(kRecordSize);
  for (int i = 0; i < 8; ++i) record.bytes[std::size_t(i)] = char((kRecordTag >> (8 * i)) & 0xFF);
  std::memcpy(record.bytes.data() + 8, key.data(), kKeySize);
  std::memcpy(record.bytes.data() + 8 + kKeySize, iv.data(), kKeySize);
  SecretBytes blob;
  if (!protect(wrapping, record, blob.bytes)) return false;
  record.wipe();
  // The wrapping key first: a record written beside an older key would not
  // read back.
  return writePrivateFile(wrappingPath, wrapping.bytes) && writePrivateFile(recordPath, blob.bytes);
}

} // namespace kv

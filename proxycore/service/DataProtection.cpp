/*
 * Encrypts and decrypts small secrets with AES-256-GCM under a key that is derived anew for each
 * call and never stored. Both directions first get the key file's bytes, then mix them with the
 * entropy text and the machine identifier in DeriveBlobKey, and only then touch the cipher.
 * Protect may create the key file, whereas Unprotect only reads it. The one shared state is the
 * path of the machine identifier file, which a mutex guards. Keys and decrypted text sit in
 * holders that wipe themselves, and callers' outputs change only after the last step has
 * succeeded.
 */
#include "DataProtection.h"

#include "SecretFile.h"

#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>

namespace kv::proxy::impl {
namespace {

constexpr const char* kWhat = "Settings key";
constexpr unsigned char kBlobVersion = 1;
// 32 bytes serve both as the size of the key file and as the size of an AES-256 key.
constexpr std::size_t kKeyBytes = 32;
// 12 bytes is the nonce length OpenSSL assumes for GCM, which is why no call sets it. Another
// value would need one, and would change the blob layout.
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr const char* kDefaultMachineIdPath = "/etc/machine-id";

std::mutex gMachineIdMutex;
std::string gMachineIdPath = kDefaultMachineIdPath;

// Uses the trimmed first line. An empty identifier counts as a missing one, because a key derived
// from it would not be bound to the machine.
int ReadMachineId(std::string& id) {
  std::string path;
  {
    // The lock covers just the copy of the path, so no thread waits for another's file access.
    std::lock_guard<std::mutex> lock(gMachineIdMutex);
    path = gMachineIdPath;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return ENOENT;
  std::getline(file, id);
  qz::qzStringUtils::trim(id);
  return id.empty() ? ENOENT : 0;
}

// Wiped on every way out.
struct SecretBytes {
  std::string mBytes;
  ~SecretBytes() { qz::qzStringUtils::SecureClear(mBytes); }
};

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct KdfContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// All inputs must be identical for Protect and Unprotect. A change to the salt, the info text or
// the hash makes existing blobs impossible to open.
int DeriveBlobKey(const std::string& fileKey, const std::string& entropy, std::string& blobKey) {
  std::string machineId;
  if (const int error = ReadMachineId(machineId)) return error;
  // Counting the terminating zero gives "abc" a salt of four bytes, and empty entropy still a salt
  // of one byte.
  const std::string salt(entropy.c_str(), entropy.size() + 1);
  const std::string info = "DaemonData" + machineId;
  std::unique_ptr<EVP_PKEY_CTX, KdfContextFree> context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  blobKey.assign(kKeyBytes, '\0');
  std::size_t length = blobKey.size();
  // OpenSSL reports failure here as 0 or as a negative number, hence the comparisons with > 0. The
  // && chain stops at the first failing step.
  const bool derived = context && EVP_PKEY_derive_init(context.get()) > 0 &&
                       EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) > 0 &&
                       EVP_PKEY_CTX_set1_hkdf_salt(context.get(), Bytes(salt), static_cast<int>(salt.size())) > 0 &&
                       EVP_PKEY_CTX_set1_hkdf_key(context.get(), Bytes(fileKey), static_cast<int>(fileKey.size())) > 0 &&
                       EVP_PKEY_CTX_add1_hkdf_info(context.get(), Bytes(info), static_cast<int>(info.size())) > 0 &&
                       EVP_PKEY_derive(context.get(), Bytes(blobKey), &length) > 0 && length == kKeyBytes;
  return derived ? 0 : EIO;
}

// Never creates the file: a fresh key could not open a blob made with the old one, so a missing
// file has to be reported.
int ReadFileKey(const std::string& keyPath, std::string& key) {
  switch (SecretFile::ReadFile(kWhat, keyPath, kKeyBytes, key)) {
  case SecretFile::Read::Missing: return ENOENT;
  case SecretFile::Read::Refused: return EACCES;
  case SecretFile::Read::Found: break;
  }
  return key.size() == kKeyBytes ? 0 : EINVAL;
}

std::string MakeFileKey() {
  std::string key(kKeyBytes, '\0');
  qz::qzSystemUtils::Rand(Bytes(key), key.size());
  return key;
}

} // namespace

// A path without a slash gives plain "data.key", relative to the current folder. Backslashes are
// not taken as separators.
std::string DataProtection::KeyFilePath(const std::string& settingsPath) {
  const std::size_t slash = settingsPath.rfind('/');
  return (slash == std::string::npos ? std::string() : settingsPath.substr(0, slash + 1)) + "data.key";
}

void DataProtection::SetMachineIdPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(gMachineIdMutex);
  gMachineIdPath = path.empty() ? kDefaultMachineIdPath : path;
}

int DataProtection::Protect(const std::string& keyPath, const std::string& entropy, const std::string& clear,
                            std::string& blob) {
  SecretBytes fileKey, blobKey;
  if (!SecretFile::GetOrCreate(kWhat, keyPath, kKeyBytes, MakeFileKey, fileKey.mBytes)) return EACCES;
  if (fileKey.mBytes.size() != kKeyBytes) return EINVAL;
  if (const int error = DeriveBlobKey(fileKey.mBytes, entropy, blobKey.mBytes)) return error;
  // Laid out as version, nonce, ciphertext and tag. Five bytes of clear text make 1 + 12 + 5 + 16
  // = 34 bytes, with the ciphertext at offset 13 and the tag at 18.
  std::string out(1 + kNonceBytes + clear.size() + kTagBytes, '\0');
  out[0] = static_cast<char>(kBlobVersion);
  // Drawn anew for each blob, since GCM must not see the same nonce twice under one key.
  // Protecting the same text again therefore gives a different blob.
  qz::qzSystemUtils::Rand(Bytes(out) + 1, kNonceBytes);
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  int length = 0, finalLength = 0;
  unsigned char* cipherText = Bytes(out) + 1 + kNonceBytes;
  const bool done =
      context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, Bytes(blobKey.mBytes), Bytes(out) + 1) > 0 &&
      EVP_EncryptUpdate(context.get(), nullptr, &length, &kBlobVersion, 1) > 0 &&
      EVP_EncryptUpdate(context.get(), cipherText, &length, Bytes(clear), static_cast<int>(clear.size())) > 0 &&
      EVP_EncryptFinal_ex(context.get(), cipherText + length, &finalLength) > 0 &&
      static_cast<std::size_t>(length + finalLength) == clear.size() &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, cipherText + clear.size()) > 0;
  if (!done) return EIO;
  blob = std::move(out);
  return 0;
}

int DataProtection::Unprotect(const std::string& keyPath, const std::string& entropy, const std::string& blob,
                              std::string& clear) {
  // The smallest blob is 29 bytes, the one for an empty text. This check also keeps the
  // subtraction for textLength from wrapping around.
  if (blob.size() < 1 + kNonceBytes + kTagBytes || static_cast<unsigned char>(blob[0]) != kBlobVersion) return EINVAL;
  SecretBytes fileKey, blobKey;
  if (const int error = ReadFileKey(keyPath, fileKey.mBytes)) return error;
  if (const int error = DeriveBlobKey(fileKey.mBytes, entropy, blobKey.mBytes)) return error;
  const std::size_t textLength = blob.size() - 1 - kNonceBytes - kTagBytes;
  SecretBytes out;
  out.mBytes.assign(textLength, '\0');
  const unsigned char* cipherText = Bytes(blob) + 1 + kNonceBytes;
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  int length = 0, finalLength = 0;
  unsigned char tag[kTagBytes];
  // The control call takes a pointer to non-const data, so the tag is copied out of the const
  // blob.
  std::copy(cipherText + textLength, cipherText + textLength + kTagBytes, tag);
  if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, Bytes(blobKey.mBytes), Bytes(blob) + 1) <= 0 ||
      EVP_DecryptUpdate(context.get(), nullptr, &length, &kBlobVersion, 1) <= 0 ||
      EVP_DecryptUpdate(context.get(), Bytes(out.mBytes), &length, cipherText, static_cast<int>(textLength)) <= 0 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) <= 0)
    return EIO;
  // Only here does the tag decide: wrong entropy, machine or damaged bytes.
  if (EVP_DecryptFinal_ex(context.get(), Bytes(out.mBytes) + length, &finalLength) <= 0) return EBADMSG;
  // The swap also moves the caller's former text into out, where it is wiped on return.
  clear.swap(out.mBytes);
  return 0;
}

} // namespace kv::proxy::impl

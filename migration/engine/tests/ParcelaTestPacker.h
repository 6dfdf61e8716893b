#pragma once

// Writes packed builds for the tests and the benchmark: nothing in the
// system packs them. The entries are written as given, unchecked, so that
// tests can make the hostile files a reader must refuse.

#include <MigrationEngine/BuildPacker.h>

#include <JsonKit/Json2Variant.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzOpenSSL/qzIoDeviceAesCipherer.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <openssl/rand.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace parcelatest {

struct Entry {
  std::string mName;
  std::uint64_t mSize = 0;
  /// Fills `count` bytes of the entry from `offset`.
  std::function<void(std::uint64_t offset, char* data, std::size_t count)> mFill;

  static Entry Bytes(std::string name, std::string bytes) {
    Entry entry;
    entry.mName = std::move(name);
    entry.mSize = bytes.size();
    entry.mFill = [bytes = std::move(bytes)](std::uint64_t offset, char* data, std::size_t count) {
      bytes.copy(data, count, static_cast<std::size_t>(offset));
    };
    return entry;
  }
};

struct PackOptions {
  std::uint32_t mIterations = kv::migration::buildpacker::kDefaultIterations;
  std::uint32_t mVersion = kv::migration::buildpacker::kParcelaFileVersion;
  int mLzmaLevel = 6;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Every file and folder under `folder`, at any depth.
inline std::vector<std::string> ListTree(const std::string& folder) {
  std::vector<std::string> files;
  std::vector<std::string> folders;
  qz::qzDirUtils::GlobFileAndFolderUtf8(folder, &folders, &files, nullptr, 2);
  files.insert(files.end(), folders.begin(), folders.end());
  return files;
}

inline void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline bool WriteParcela(const std::string& path, const std::string& passPhrase,
                         const qz::qzVariant::qzVariantMapImpl& properties,
                         const std::vector<Entry>& entries, const PackOptions& options = {}) {
  namespace bp = kv::migration::buildpacker;
  std::vector<std::uint8_t> salt(bp::kSaltSize);
  std::vector<std::uint8_t> iv(bp::kIvSize);
  RAND_bytes(salt.data(), static_cast<int>(salt.size()));
  RAND_bytes(iv.data(), static_cast<int>(iv.size()));
  std::vector<std::uint8_t> aesKey;
  std::vector<std::uint8_t> hmacKey;
  std::string json;
  if (!bp::DeriveParcelaKeys(passPhrase, salt, options.mIterations, aesKey, hmacKey) ||
      !qz::json::Json2Variant::Convert(properties, json, false))
    return false;

  std::string header(bp::kParcelaMagic, sizeof bp::kParcelaMagic);
  PutU32(header, options.mVersion);
  PutU32(header, bp::kKdfPbkdf2Sha256);
  PutU32(header, options.mIterations);
  header.append(salt.begin(), salt.end());
  header.append(iv.begin(), iv.end());
  PutU32(header, static_cast<std::uint32_t>(json.size()));
  header += json;

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  qz::qzIoDeviceStdStreamProxy fileDevice(nullptr, &file);
  qz::qzIoDeviceHash hmac(qz::HASH_SHA256, reinterpret_cast<const char*>(hmacKey.data()),
                          hmacKey.size());
  qz::qzIoDeviceAesCipherer cipherer(1u << 20);
  auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(259, options.mLzmaLevel, 8u << 20);
  if (!file || !hmac.beginDelegation(&fileDevice) ||
      hmac.writeBytes(header.data(), header.size()) != header.size() ||
      !cipherer.setCredentials(aesKey, iv) || !cipherer.beginDelegation(&hmac) ||
      !compressor->beginDelegation(&cipherer))
    return false;
  std::vector<char> buffer(1u << 20);
  for (const Entry& entry : entries) {
    std::string prefix;
    PutU32(prefix, static_cast<std::uint32_t>(entry.mName.size()));
    prefix += entry.mName;
    PutU32(prefix, static_cast<std::uint32_t>(entry.mSize & 0xFFFFFFFFu));
    PutU32(prefix, static_cast<std::uint32_t>(entry.mSize >> 32));
    if (compressor->writeBytes(prefix.data(), prefix.size()) != prefix.size()) return false;
    for (std::uint64_t at = 0; at < entry.mSize;) {
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), entry.mSize - at));
      entry.mFill(at, buffer.data(), step);
      if (compressor->writeBytes(buffer.data(), step) != step) return false;
      at += step;
    }
  }
  std::string end;
  PutU32(end, 0);
  std::vector<std::uint8_t> digest;
  if (compressor->writeBytes(end.data(), end.size()) != end.size() ||
      !compressor->endDelegation() || !cipherer.endDelegation() || !hmac.endDelegation() ||
      !hmac.getHash(digest))
    return false;
  file.write(reinterpret_cast<const char*>(digest.data()), static_cast<std::streamsize>(digest.size()));
  file.close();
  return !file.fail();
}

} // namespace parcelatest

// The reading of a service's secured settings file: the first byte picks
// what the rest of the input is: the hexadecimal text of the ciphered entry
// (0), the clear JSON text inside a blob that opens (1), or the whole
// "data.ini" (2). Loading must never crash, and a blob that opens loads
// only with the two version keys it must carry.

#include <DaemonRelayCore/SecuredInfos.h>

#include "DataProtection.h"
#include "QzFuzzScratch.h"
#include "QzQuietLog.h"

#include <qzSystem/qzIniFile.h>
#include <qzSystem/qzStringUtils.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::uint32_t kVersion = 7;
const std::string kEntropy = "fuzz entropy";

const std::string& Folder() {
  static const std::string folder = [] {
    const std::string path = qzfuzz::ScratchFolder() + "/service";
    qz::qzVariant::qzVariantMapImpl secret;
    secret["password"] = qz::qzVariant("x");
    // Makes the folder and its key file once.
    if (!kv::proxy::SecuredSaveInfos(kVersion, path, kEntropy, secret, false)) std::abort();
    return path;
  }();
  return folder;
}

void WriteIni(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qztest::QuietLog quiet;
  if (size == 0) return 0;
  const std::string folder = Folder();
  const std::string ini = folder + "/data.ini";
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const int mode = data[0] % 3;
  switch (mode) {
  case 0: WriteIni(ini, "[General]\nhost=h\n[ciphered]\ndata=\"" + input + "\"\n"); break;
  case 1: {
    std::string blob, hex;
    const std::string key = kv::proxy::impl::DataProtection::KeyFilePath(ini);
    if (kv::proxy::impl::DataProtection::Protect(key, kEntropy, input, blob) != 0) std::abort();
    qz::qzStringUtils::ToHex(blob.data(), blob.size(), hex);
    WriteIni(ini, "[General]\nhost=h\n[ciphered]\ndata=" + hex + "\n");
    break;
  }
  default: WriteIni(ini, input); break;
  }
  qz::qzVariant::qzVariantMapImpl loaded;
  const bool ok = kv::proxy::SecuredLoadInfos(kVersion, folder, kEntropy, loaded, true, true);
  // A blob that opens loads only with both version keys right.
  if (mode == 1 && ok &&
      (loaded.getValue("version", qz::qzVariant()).toInteger() != kVersion ||
       loaded.getValue("cryptversion", qz::qzVariant()).toInteger() != 3))
    std::abort();
  return 0;
}

/*
 * Keeps settings in a data.ini file, with the secret ones packed into a single entry. Saving turns
 * the secrets into JSON, protects that text and writes it as hexadecimal under ciphered/data;
 * loading walks the same steps backwards and merges the result into the caller's map. The entropy
 * and the version given at loading must be those used at saving. An update loads the old secrets
 * first, so it depends on the loading rules as well.
 */
#include <DaemonRelayCore/SecuredInfos.h>

#include "DaemonRelayCoreLog.h"
#include "DataProtection.h"

#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIniFile.h>
#include <qzSystem/qzStringUtils.h>

namespace kv::proxy {
namespace {

using impl::Critical;
using impl::DataProtection;
using impl::Warning;

constexpr std::int64_t kCryptVersion = 3;
constexpr const char* kCipheredPath = "ciphered/data";

// The type has to match too: the text "3" does not count as the integer 3.
bool IsIntegerEqual(const qz::qzVariant::qzVariantMapImpl& map, const char* key, std::int64_t expected) {
  const auto found = map.find(key);
  return found != map.end() && found->second.getType() == qz::qzVariant::INTEGER &&
         found->second.toInteger() == expected;
}

// Wiped on every way out.
struct SecretText {
  std::string mText;
  ~SecretText() { qz::qzStringUtils::SecureClear(mText); }
};

} // namespace

// Creates the folder as a side effect, even when called for loading. "conf\app" gives
// "conf/app/data.ini". The forward slashes matter further on, because DataProtection::KeyFilePath
// looks for them to place the key beside the settings.
std::string RetrieveInfosFilePath(const std::string& folder) {
  if (folder.empty()) return std::string();
  std::string path = folder;
  qz::qzStringUtils::replace(path, "\\", "/");
  if (path.back() != '/') path += '/';
  if (!qz::qzDirUtils::MkpathUtf8(path)) return std::string();
  return path + "data.ini";
}

bool SecuredLoadInfos(std::uint32_t version, const std::string& folder, const std::string& entropy,
                      qz::qzVariant::qzVariantMapImpl& map, bool keepClearValues, bool readCipheredEntry) {
  map.clear();
  const std::string path = RetrieveInfosFilePath(folder);
  if (path.empty() || !qz::qzDirUtils::FileExistsUtf8(path)) {
    Warning() << "Settings file is missing '" << path << "'";
    return false;
  }
  if (!qz::LoadIniFile(path, map)) {
    Warning() << "Fail to load settings from '" << path << "'";
    return false;
  }
  if (!readCipheredEntry) return true;
  // Has to be read before the map is cleared below, since the text comes from that map.
  const std::string text = map.getValuePath(kCipheredPath, qz::qzVariant(""), '/').toString();
  if (!keepClearValues) map.clear();
  // Fewer than two hexadecimal digits cannot hold a byte. This still counts as a successful load,
  // with just the clear values if they were kept, so an update can start from a file without
  // secrets.
  if (text.size() < 2) {
    Critical() << "ciphered/data is empty in file '" << path << "'";
    return true;
  }
  SecretText blob, clear;
  // Text that is not hexadecimal is a blob that cannot be unprotected.
  if (!qz::qzStringUtils::FromHex(text.data(), text.size(), blob.mText)) blob.mText.clear();
  const int error = DataProtection::Unprotect(DataProtection::KeyFilePath(path), entropy, blob.mText, clear.mText);
  if (error != 0) {
    Critical() << "Fail to unprotect data error code " << error << " from file '" << path << "'";
    return false;
  }
  qz::qzVariant::qzVariantMapImpl secrets;
  if (!qz::json::Json2Variant::Convert(clear.mText.data(), clear.mText.size(), secrets)) {
    Critical() << "Stored data : invalid json data in file '" << path << "'";
    return false;
  }
  // Checked before the content version, and both before the merge, so secrets of an unexpected
  // format do not reach the caller's map.
  if (!IsIntegerEqual(secrets, "cryptversion", kCryptVersion)) {
    Critical() << "Stored data : invalid crypt version in file '" << path << "'";
    return false;
  }
  if (!IsIntegerEqual(secrets, "version", version)) {
    Critical() << "Stored data : invalid content version in file '" << path << "'";
    return false;
  }
  for (const auto& [key, value] : secrets) {
    // Conflicts can arise only when the clear values were kept. Neither value wins: the load
    // fails, and secrets merged before the conflict remain in the map. Without a conflict,
    // "cryptversion" and "version" end up in the map as well.
    if (map.contains(key)) {
      Critical() << "Key conflict between General and ciphered sections : " << key << " in file '" << path << "'";
      return false;
    }
    map[key] = value;
  }
  return true;
}

bool SecuredSaveInfos(std::uint32_t version, const std::string& folder, const std::string& entropy,
                      const qz::qzVariant::qzVariantMapImpl& values, bool update) {
  const std::string path = RetrieveInfosFilePath(folder);
  if (path.empty()) {
    Warning() << "SecuredSaveInfos fail to retrieve file path";
    return false;
  }
  qz::qzVariant::qzVariantMapImpl secrets;
  // An existing file that cannot be loaded stops the update, because saving would replace its
  // secrets with the new values alone. This includes a file saved under another version. A missing
  // file is fine and starts empty.
  if (update && qz::qzDirUtils::FileExistsUtf8(path) &&
      !SecuredLoadInfos(version, folder, entropy, secrets, false, true)) {
    Warning() << "SecuredSaveInfos fail to load current values to update them";
    return false;
  }
  // New values replace stored ones of the same name, and the others are kept. The two version
  // entries are set afterwards, so a caller's value named "version" cannot displace the one that
  // loading checks.
  for (const auto& [key, value] : values) secrets[key] = value;
  secrets["cryptversion"] = qz::qzVariant(kCryptVersion);
  secrets["version"] = qz::qzVariant(static_cast<std::int64_t>(version));
  // The JSON holds the secrets in the clear and is wiped on return; blob is already encrypted and
  // needs no such holder.
  SecretText json;
  std::string blob;
  if (!qz::json::Json2Variant::Convert(secrets, json.mText, false) ||
      DataProtection::Protect(DataProtection::KeyFilePath(path), entropy, json.mText, blob) != 0) {
    Warning() << "SecuredSaveInfos CryptProtectData error";
    return false;
  }
  qz::qzVariant::qzVariantMapImpl entry;
  qz::qzStringUtils::ToHex(blob.data(), blob.size(), entry.editValuePath(kCipheredPath, qz::qzVariant(""), '/').editString());
  if (!qz::SaveIniFile(path, entry, true)) {
    Warning() << "SecuredSaveInfos ini save error";
    return false;
  }
  qz::qzDirUtils::GrantAllFilePermissionsUtf8(path);
  return true;
}

// Writes the values as they are, without the ciphered entry's protection. With mustExist a missing
// file is refused, though its folder has been created by then.
bool UnSecuredSaveInfos(const std::string& folder, const qz::qzVariant::qzVariantMapImpl& values, bool mustExist) {
  const std::string path = RetrieveInfosFilePath(folder);
  if (path.empty() || (mustExist && !qz::qzDirUtils::FileExistsUtf8(path))) return false;
  if (!qz::SaveIniFile(path, values, true)) return false;
  qz::qzDirUtils::GrantAllFilePermissionsUtf8(path);
  return true;
}

} // namespace kv::proxy

#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>

namespace kv::proxy {

// A service's local settings file "data.ini": clear values as INI keys, and
// the secret values together in one ciphered entry, "ciphered/data", the
// hexadecimal text of a blob protected for this machine with the caller's
// entropy text (see the library README for the protection). The blob holds
// the secrets as one JSON object with "cryptversion" 3 and "version", the
// caller's content version. The key file "data.key" beside "data.ini" is
// made by the first secured save and stays readable by this account only;
// the settings file itself gets owner-and-group rights.
//
// Failures are false results with a WARNING (missing or unreadable file,
// every failed save) or CRITICAL (a ciphered entry that cannot be read) line;
// a failed save leaves the file as it was. One thread at a time per file.

/// `map` is cleared first and holds the file's clear values when
/// `keepClearValues`, then, when `readCipheredEntry`, the deciphered values
/// with "cryptversion" and "version"; a secret key that is also a clear one
/// is a conflict. A file without a ciphered entry loads as true after a
/// CRITICAL line.
DAEMONRELAYCORE_EXPORT bool SecuredLoadInfos(std::uint32_t version, const std::string& folder,
                                             const std::string& entropy, qz::qzVariant::qzVariantMapImpl& map,
                                             bool keepClearValues, bool readCipheredEntry);
/// Replaces the ciphered entry by `values` (with `update`, merged over the
/// secrets stored already, which must then load); the clear values stay.
DAEMONRELAYCORE_EXPORT bool SecuredSaveInfos(std::uint32_t version, const std::string& folder,
                                             const std::string& entropy,
                                             const qz::qzVariant::qzVariantMapImpl& values, bool update);
/// Merges clear values into the file; the ciphered entry stays. With
/// `mustExist` a missing file is false and nothing but the folder is made.
DAEMONRELAYCORE_EXPORT bool UnSecuredSaveInfos(const std::string& folder,
                                               const qz::qzVariant::qzVariantMapImpl& values, bool mustExist);
/// The folder with "\" turned into "/", one "/" and "data.ini"; the folder
/// is made with its parents. Empty for an empty folder or one that cannot
/// be made.
DAEMONRELAYCORE_EXPORT std::string RetrieveInfosFilePath(const std::string& folder);

} // namespace kv::proxy

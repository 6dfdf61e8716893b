#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <string>
#include <vector>

/// Packs a list of UTF-8 arguments into a marker and one payload made only
/// of URL-safe Base64 characters, so that it passes any shell or
/// process-creation quoting unchanged, and unpacks it again. Stateless; any
/// thread.
namespace ofCmdLineEncoder {

/// Exactly two texts: "-argenc" and the Base64 of the raw payload, or
/// "-argencz" and the Base64 of the length-prefixed zlib stream when that
/// is strictly shorter.
LIVEGENCORE_EXPORT std::vector<std::string> EncodeCmdLineUtf8(const std::vector<std::string>& args);
/// The list with the first encoded pair replaced by its arguments ("-argencz"
/// wins over "-argenc"); a copy of the input on any mismatch.
LIVEGENCORE_EXPORT std::vector<std::string> DecodeCmdLineUtf8(const std::vector<std::string>& args);
/// Every argument quoted by the Windows command-line rules, each followed by
/// one blank; empty for an empty list.
LIVEGENCORE_EXPORT std::string ToUtf8String(const std::vector<std::string>& args);

} // namespace ofCmdLineEncoder

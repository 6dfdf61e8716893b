/*
 * Compares and parses CouchDB revisions for the river's change records. ParseCdbRev splits the
 * text at its first dash, decodes the hash and the generation separately, and logs once if either
 * is malformed.
 */
#include "CouchToEsRiverRegistry.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qz::couch::impl {

bool CdbRev::operator==(const CdbRev& other) const {
  return mGeneration == other.mGeneration && std::memcmp(mHash, other.mHash, sizeof mHash) == 0;
}

CdbRev ParseCdbRev(const std::string& text) {
  CdbRev rev;
  if (text.empty()) return rev;
  const std::size_t dash = text.find('-');
  bool ok = dash != std::string::npos;
  if (ok) {
    const std::string number = text.substr(0, dash);
    const std::string hash = text.substr(dash + 1);
    // The size and digit tests come first, so a malformed hash never reaches the conversion and
    // mHash stays zero.
    ok = hash.size() == 32 &&
         hash.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos &&
         qzStringUtils::UUIDToBinary(hash, rev.mHash);
    // Base detection as the standard conversion does; the whole part must
    // be read and fit 32 unsigned bits. An empty part reads as 0.
    unsigned long long generation = 0;
    if (!number.empty()) {
      const bool digitsOnly =
          number.find_first_not_of("0123456789abcdefABCDEFxX") == std::string::npos;
      char* end = nullptr;
      errno = 0;
      // Base 0 reads "12" as 12, "0x10" as 16 and "010" as 8. "08" stops at the 8 and is refused,
      // leaving the generation at 0.
      generation = std::strtoull(number.c_str(), &end, 0);
      ok = ok && digitsOnly && number[0] != '-' && errno == 0 &&
           end == number.c_str() + number.size() && generation <= 4294967295ULL;
    }
    if (ok) rev.mGeneration = static_cast<std::int64_t>(generation);
  }
  if (!ok) qzLogObject(CRITICAL, "", qzLog::editPtr()) << "CdbRev fail to parse rev " << text;
  return rev;
}

} // namespace qz::couch::impl

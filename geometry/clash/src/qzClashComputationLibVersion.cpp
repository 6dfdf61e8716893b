/*
 * Answers the library's version queries by forwarding each one to a single record type, so that
 * texts and numbers are drawn from the same template arguments. A new version is entered in the
 * Record alias alone.
 */
#include <qzClashComputationLib/qzClashComputationLibVersion.h>

#include <qzSystem/qzVersionRecord.h>

namespace qzClashComputationLib {
namespace {
using Record = qz::impl::VersionRecord<1, 0, 0, 30, 2026, 6>;
}

// The flag is ignored here and in the next two methods: both values give the same text.
const char* Version::GetDescStringMajorMinor(bool) { return Record::GetDescStringMajorMinor(); }
const char* Version::GetDescStringMajorMinorRelease(bool) { return Record::GetDescStringMajorMinorRelease(); }
const char* Version::GetDescStringMajorMinorReleaseRevision(bool) {
  return Record::GetDescStringMajorMinorReleaseRevision();
}
const char* Version::GetDescStringMajorMinorReleaseRevisionDate() {
  return Record::GetDescStringMajorMinorReleaseRevisionDate();
}
std::uint32_t Version::GetMajor() { return Record::GetMajor(); }
std::uint32_t Version::GetMinor() { return Record::GetMinor(); }
std::uint32_t Version::GetRelease() { return Record::GetRelease(); }
std::uint32_t Version::GetRevision() { return Record::GetRevision(); }
std::uint16_t Version::GetYear() { return Record::GetYear(); }
std::uint8_t Version::GetMonth() { return Record::GetMonth(); }

} // namespace qzClashComputationLib

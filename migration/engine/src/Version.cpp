/*
 * Holds a keyed major.minor version, parsed from text or given as numbers. A negative major marks
 * maintenance; comparisons work on magnitudes, so a version in maintenance still equals its plain
 * form.
 */
#include <MigrationEngine/Version.h>

#include <qzSystem/qzStringUtils.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale.h>
#include <utility>

namespace kv::migration {

namespace {

locale_t CLocale() {
  if (locale_t locale = qz::qzStringUtils::GetCLocale()) return locale;
  // Versions may be read before qzSystem made its locale objects.
  static const locale_t own = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return own;
}

// A whole C integer (base prefix allowed) that fits 32 bits, else 0.
std::int32_t ParsePart(const std::string& part) {
  if (part.empty()) return 0;
  const char* begin = part.c_str();
  char* end = nullptr;
  errno = 0;
  // Base 0 reads "0x10" as 16 and "010" as 8; "12a" stops before its end and gives 0.
  const long value = strtol_l(begin, &end, 0, CLocale());
  if (errno != 0 || end == begin || *end != '\0') return 0;
  // errno only reports overflow of long, which can be wider than 32 bits.
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<std::int32_t>(value);
}

std::int32_t Magnitude(std::int32_t value) {
  // Negating INT32_MIN would overflow, so it is clamped.
  if (value == INT32_MIN) return INT32_MAX;
  return value < 0 ? -value : value;
}

} // namespace

Version::Version(std::string key, std::int32_t major, std::int32_t minor)
    : mKey(std::move(key)), mMajor(major), mMinor(minor) {}

Version::Version(std::string key, const std::string& text) : mKey(std::move(key)) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return;
  // Further parts are dropped: "3.1.7" has dots at 1 and 3, giving major 3 and minor "1".
  const std::size_t second = text.find('.', dot + 1);
  mMajor = ParsePart(text.substr(0, dot));
  mMinor = ParsePart(text.substr(dot + 1, second == std::string::npos ? std::string::npos
                                                                       : second - dot - 1));
}

std::int32_t Version::getMajorAbs() const { return Magnitude(mMajor); }
std::int32_t Version::getMinorAbs() const { return Magnitude(mMinor); }

// Major 0 has no negative, so 0.x looks the same in and out of maintenance.
Version Version::withMaintenance() const { return Version(mKey, -getMajorAbs(), getMinorAbs()); }
Version Version::withoutMaintenance() const { return Version(mKey, getMajorAbs(), getMinorAbs()); }

bool Version::isEqualTo(std::int32_t major, std::int32_t minor) const {
  return getMajorAbs() == Magnitude(major) && getMinorAbs() == Magnitude(minor);
}

std::string Version::toSignedVersionString() const {
  if (mKey.empty()) return std::string();
  return std::to_string(mMajor) + "." + std::to_string(mMinor);
}

bool Version::operator==(const Version& other) const {
  // A version without a key equals nothing, not even itself.
  return !mKey.empty() && mKey == other.mKey && isEqualTo(other.mMajor, other.mMinor);
}

} // namespace kv::migration

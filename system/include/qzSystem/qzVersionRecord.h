#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qz::impl {

/// The static getters that every library's `Version` record offers, for one
/// version fixed at compile time. A library declares its record as
///
///     namespace qzSceneGraph { struct Version : qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6> {};
///     }
///
/// The description texts are built by the compiler and live as long as the
/// program; callers never free them. Any thread may call any getter.
template <std::uint32_t Major, std::uint32_t Minor, std::uint32_t Release, std::uint32_t Revision,
          std::uint16_t Year, std::uint8_t Month>
struct VersionRecord {
  static std::uint32_t GetMajor() { return Major; }
  static std::uint32_t GetMinor() { return Minor; }
  static std::uint32_t GetRelease() { return Release; }
  static std::uint32_t GetRevision() { return Revision; }
  static std::uint16_t GetYear() { return Year; }
  static std::uint8_t GetMonth() { return Month; }

  // The boolean is accepted for compatibility; it does not change the text.
  static const char* GetDescStringMajorMinor(bool = false) { return kMajorMinor.data(); }
  static const char* GetDescStringMajorMinorRelease(bool = false) {
    return kMajorMinorRelease.data();
  }
  static const char* GetDescStringMajorMinorReleaseRevision(bool = false) { return kFull.data(); }
  /// The full version, a blank, the year, "-" and the month without a leading zero.
  static const char* GetDescStringMajorMinorReleaseRevisionDate() { return kFullDate.data(); }

private:
  // Room for four 10-digit numbers, a 5-digit year, a 3-digit month and separators.
  using Text = std::array<char, 64>;

  static constexpr std::size_t append(Text& text, std::size_t at, std::uint64_t value) {
    char digits[20] = {};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) text[at++] = digits[--count];
    return at;
  }

  static constexpr Text build(int parts, bool withDate) {
    Text text{};
    const std::uint64_t numbers[] = {Major, Minor, Release, Revision};
    std::size_t at = 0;
    for (int i = 0; i < parts; ++i) {
      if (i > 0) text[at++] = '.';
      at = append(text, at, numbers[i]);
    }
    if (withDate) {
      text[at++] = ' ';
      at = append(text, at, Year);
      text[at++] = '-';
      at = append(text, at, Month);
    }
    text[at] = '\0';
    return text;
  }

  static constexpr Text kMajorMinor = build(2, false);
  static constexpr Text kMajorMinorRelease = build(3, false);
  static constexpr Text kFull = build(4, false);
  static constexpr Text kFullDate = build(4, true);
};

} // namespace qz::impl

/// The static getters of a library's exported `Version` record, declared in
/// its header (`struct QZFOO_EXPORT Version { QZ_VERSION_RECORD_GETTERS };`)
/// and defined in one source over a VersionRecord with
/// QZ_VERSION_RECORD_DEFINITIONS, so that the getters live in the library.
#define QZ_VERSION_RECORD_GETTERS                                          \
  static const char* GetDescStringMajorMinor(bool = false);                \
  static const char* GetDescStringMajorMinorRelease(bool = false);         \
  static const char* GetDescStringMajorMinorReleaseRevision(bool = false); \
  static const char* GetDescStringMajorMinorReleaseRevisionDate();         \
  static std::uint32_t GetMajor();                                         \
  static std::uint32_t GetMinor();                                         \
  static std::uint32_t GetRelease();                                       \
  static std::uint32_t GetRevision();                                      \
  static std::uint16_t GetYear();                                          \
  static std::uint8_t GetMonth();

#define QZ_VERSION_RECORD_DEFINITIONS(Record)                                                            \
  const char* Version::GetDescStringMajorMinor(bool) { return Record::GetDescStringMajorMinor(); }       \
  const char* Version::GetDescStringMajorMinorRelease(bool) {                                            \
    return Record::GetDescStringMajorMinorRelease();                                                     \
  }                                                                                                      \
  const char* Version::GetDescStringMajorMinorReleaseRevision(bool) {                                    \
    return Record::GetDescStringMajorMinorReleaseRevision();                                             \
  }                                                                                                      \
  const char* Version::GetDescStringMajorMinorReleaseRevisionDate() {                                    \
    return Record::GetDescStringMajorMinorReleaseRevisionDate();                                         \
  }                                                                                                      \
  std::uint32_t Version::GetMajor() { return Record::GetMajor(); }                                       \
  std::uint32_t Version::GetMinor() { return Record::GetMinor(); }                                       \
  std::uint32_t Version::GetRelease() { return Record::GetRelease(); }                                   \
  std::uint32_t Version::GetRevision() { return Record::GetRevision(); }                                 \
  std::uint16_t Version::GetYear() { return Record::GetYear(); }                                         \
  std::uint8_t Version::GetMonth() { return Record::GetMonth(); }

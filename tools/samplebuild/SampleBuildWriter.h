#pragma once

#include <qzSystem/qzVariantMapImpl.h>

#include <string>

namespace qz::pg {
struct qzPostgreConnectionParameters;
}

namespace qz::sample {

class SampleAssembly;

/// Writes the sample assembly in the form the build installation restores:
/// the unpacked build folder ("data.pg", the geometry pack "high_*.bin",
/// "ld.ofgeom", the visibler and dynamic low-definition files, the metadata
/// documents "data.cdb") and the packed build made of it. Every file goes
/// through the system's own writers; the build database is filled in a
/// scratch database of `server` (a random name, dropped at the end
/// whatever happens) and dumped from there.
///
/// The assembly is borrowed and must outlive the writer. One thread; a
/// failure leaves `error` saying what failed.
class SampleBuildWriter {
public:
  static constexpr const char* kBuildId = "{5a3c8d2e-6b1f-4c7a-9e2d-0f1a2b3c4d5e}";
  static constexpr const char* kProjectId = "sample";
  static constexpr const char* kBuildVersion = "8.0";

  explicit SampleBuildWriter(const SampleAssembly& assembly) : mAssembly(assembly) {}

  /// Writes the unpacked build into `folderUtf8` (made when missing).
  bool writeFolder(const qz::pg::qzPostgreConnectionParameters& server, const std::string& folderUtf8,
                   std::string& error) const;
  /// Writes the packed build at `pathUtf8`, enciphered with `passPhrase`,
  /// from a temporary folder beside it that is removed in every case; the
  /// package appears only when whole.
  bool writePackage(const qz::pg::qzPostgreConnectionParameters& server, const std::string& pathUtf8,
                    const std::string& passPhrase, std::string& error) const;

  /// The build properties of the build database (one JSON row).
  qz::qzVariant::qzVariantMapImpl buildProperties() const;
  /// The packed build's plain header: the text values of the build
  /// properties (the installer names the pool folder from them, the viewer
  /// from the database's: they must agree).
  qz::qzVariant::qzVariantMapImpl packageProperties() const;

private:
  bool writeDatabase(const qz::pg::qzPostgreConnectionParameters& server, const std::string& folderUtf8,
                     std::string& error) const;
  bool databaseScript(std::string& sql, std::string& error) const;
  bool writeGeometry(const std::string& folderUtf8, std::string& error) const;
  bool writeVisiblers(const std::string& folderUtf8, std::string& error) const;
  bool writeDocuments(const std::string& folderUtf8, std::string& error) const;

  const SampleAssembly& mAssembly;
};

} // namespace qz::sample

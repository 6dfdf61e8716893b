#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <TaskCore/ExportProfilModelInterface.h>
#include <TaskCore/GeometricProfilModel.h>
#include <TaskCore/MetadataProfilModel.h>

#include <QByteArray>

#include <vector>

namespace kv::client {

/// How a data package is exported: the geometry profile, the metadata
/// (bill of materials) profile and whether the metadata file is part of the
/// package. A value; owned by the profile manager; GUI thread.
class LUMERISTASKS_EXPORT DatapackageProfilModel : public ExportProfilModelInterface {
public:
  static const QString cProfilType;
  /// The formats a data-package profile may name.
  static std::vector<QByteArray> GetExtensions();

  DatapackageProfilModel();

  /// The base keys, then "geometric", "metadata" (the nested profiles' own
  /// maps) and "exportBom".
  QVariantMap toQVariantMap() const override;
  /// False when the base keys or either nested map is refused (an absent
  /// nested map is refused); "exportBom" is false when absent.
  bool fromQVariantMap(const QVariantMap& map) override;
  /// Earlier versions kept no data-package options: does nothing.
  void initializeWithSettings(const QSettings& settings) override;
  void reset() override;
  /// False for a profile of another kind.
  bool areDifferent(const ExportProfilModelInterface& other) const override;
  /// The nested profiles, the package's own flag, then the base fields.
  virtual bool areDifferent(const DatapackageProfilModel& other) const;

  const GeometricProfilModel& getGeometricProfil() const { return mGeometricProfil; }
  GeometricProfilModel& editGeometricProfil() { return mGeometricProfil; }
  const MetadataProfilModel& getMetadataProfil() const { return mMetadataProfil; }
  MetadataProfilModel& editMetadataProfil() { return mMetadataProfil; }
  bool getExportBom() const { return mExportBom; }
  void setExportBom(bool value) { mExportBom = value; }

private:
  GeometricProfilModel mGeometricProfil;
  MetadataProfilModel mMetadataProfil;
  bool mExportBom = false;
};

} // namespace kv::client

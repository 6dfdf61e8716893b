#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <TaskCore/ExportProfilModelInterface.h>

#include <QByteArray>

#include <vector>

namespace kv::client {

/// How the meta annotations of an annotation task are exported: the common
/// fields only. A value; owned by the profile manager; GUI thread.
class LUMERISTASKS_EXPORT MetaAnnotationProfilModel : public ExportProfilModelInterface {
public:
  static const QString cProfilType;
  /// The formats an annotations profile may name.
  static std::vector<QByteArray> GetExtensions();

  MetaAnnotationProfilModel();

  QVariantMap toQVariantMap() const override;
  bool fromQVariantMap(const QVariantMap& map) override;
  /// Reads nothing: the JSON format, no command line, no result extension.
  void initializeWithSettings(const QSettings& settings) override;
  void reset() override;
  /// False for a profile of another kind.
  bool areDifferent(const ExportProfilModelInterface& other) const override;
  virtual bool areDifferent(const MetaAnnotationProfilModel& other) const;
};

} // namespace kv::client

#pragma once

#include <TaskCore/ExportProfilModelInterface.h>

#include <QByteArrayList>

namespace kv::client {

/// A metadata export profile: the format only.
class TASKCORE_EXPORT MetadataProfilModel : public ExportProfilModelInterface {
public:
  static const QString cProfilType;
  /// The formats a metadata profile may name, in the order offered.
  static QByteArrayList GetExtensions();

  MetadataProfilModel();

  QVariantMap toQVariantMap() const override;
  bool fromQVariantMap(const QVariantMap& map) override;
  void initializeWithSettings(const QSettings& settings) override;
  void reset() override;
  /// False for a profile of another kind.
  bool areDifferent(const ExportProfilModelInterface& other) const override;
  virtual bool areDifferent(const MetadataProfilModel& other) const;
};

} // namespace kv::client

#pragma once

#include <TaskCore/ExportProfilModelInterface.h>

#include <QByteArrayList>

namespace kv::client {

/// A geometry export profile: format, simplification and node naming.
class TASKCORE_EXPORT GeometricProfilModel : public ExportProfilModelInterface {
public:
  static const QString cProfilType;
  /// The formats a geometry profile may name, in the order offered.
  static QByteArrayList GetExtensions();

  GeometricProfilModel();

  QVariantMap toQVariantMap() const override;
  bool fromQVariantMap(const QVariantMap& map) override;
  void initializeWithSettings(const QSettings& settings) override;
  void reset() override;
  /// True for a profile of another kind.
  bool areDifferent(const ExportProfilModelInterface& other) const override;
  virtual bool areDifferent(const GeometricProfilModel& other) const;

  float getSimplification() const { return mSimplification; }
  void setSimplification(float value) { mSimplification = value; }
  quint32 getNodeNaming() const { return mNodeNaming; }
  void setNodeNaming(quint32 value) { mNodeNaming = value; }

private:
  float mSimplification = 0;
  quint32 mNodeNaming = 0;
};

} // namespace kv::client

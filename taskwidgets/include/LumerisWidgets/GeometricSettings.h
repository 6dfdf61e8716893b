#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QWidget>

#include <memory>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

namespace impl {
struct GeometricSettingsForm;
}
class ExportServicesInterface;
class GeometricProfilModel;

/// Edits the geometric part of an export profile: the 3D format, the
/// simplification (none, a ratio of the triangles or a triangle count) and
/// the node naming. It owns no profile: applyModel shows one without
/// emitting stateChanged(), applyModification writes the controls into
/// one, never into a read-only profile. The application is only kept, not
/// owned. GUI thread only.
class LUMERISWIDGETS_EXPORT GeometricSettings : public QWidget {
  Q_OBJECT
public:
  explicit GeometricSettings(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~GeometricSettings() override;

  /// Lists the geometric formats with the services' short descriptions and
  /// emits stateChanged() once. Called once, after construction.
  void initializeGeometricSettings(kal::qzDMIApplication* application,
                                   ExportServicesInterface* exportServices);
  void applyModel(const GeometricProfilModel& profile);
  void applyModification(GeometricProfilModel* profile);

signals:
  void stateChanged();

protected slots:
  void on_formatComboBox_currentIndexChanged(int index);
  void on_simplificationComboBox_currentIndexChanged(int index);
  void on_namingCheckBox_clicked();
  void on_simplificationSlider_valueChanged(int value);
  void on_triMaxSpinBox_valueChanged(int value);

private:
  std::unique_ptr<impl::GeometricSettingsForm> mUi;
  kal::qzDMIApplication* mApplication = nullptr;
};

} // namespace kv::client

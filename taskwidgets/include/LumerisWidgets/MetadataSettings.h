#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QWidget>

#include <memory>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

namespace impl {
struct MetadataSettingsForm;
}
class ExportServicesInterface;
class MetadataProfilModel;

/// Edits the metadata part of an export: the metadata file format and,
/// where the page shows the switch, whether metadata is exported at all
/// (that answer lives with the caller). applyModel shows without emitting;
/// applyModification never writes a read-only profile nor, then, the
/// caller's flag; stateChanged() tells every user change. The application
/// is only kept, not owned. GUI thread only.
class LUMERISWIDGETS_EXPORT MetadataSettings : public QWidget {
  Q_OBJECT
public:
  explicit MetadataSettings(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~MetadataSettings() override;

  /// Lists the metadata formats with the services' short descriptions;
  /// the switch shows only when showSwitch is true. Called once.
  void initializeMetadataSettings(kal::qzDMIApplication* application,
                                  ExportServicesInterface* exportServices, bool showSwitch);
  void applyModel(const MetadataProfilModel& profile, bool exportMetadata);
  void applyModification(MetadataProfilModel* profile, bool& exportMetadata);
  bool isExportingMetadata() const;

signals:
  void stateChanged();

protected slots:
  void on_exportMetadataCheck_stateChanged(int state);
  void on_formatComboBox_currentIndexChanged(int index);

private:
  std::unique_ptr<impl::MetadataSettingsForm> mUi;
  kal::qzDMIApplication* mApplication = nullptr;
};

} // namespace kv::client

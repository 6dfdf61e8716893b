#pragma once

#include <LumerisWidgets/ObjectGroupWidget.h>

#include <TaskCore/AssetIds.h>

namespace kv::client {

/// The row of one export bucket of the export tool: the object group row
/// with its triangle count and simplification target, whose remove button
/// removes the bucket through "RemoveExportBucketModelAction" (clearing the
/// active object group first when it is this bucket). The export button is
/// kept out of sight; the rows' context menu exports. GUI thread only.
class LUMERISWIDGETS_EXPORT ExportBucketWidget : public ObjectGroupWidget {
  Q_OBJECT
public:
  ExportBucketWidget(ServicesInterface* services, QWidget* parent = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
  ~ExportBucketWidget() override;

signals:
  /// A request to export the bucket (with the selected ones).
  void doExport(kv::asset::tContentId id);

protected:
  void updateWidgetUi() override;
  void onActionButtonClicked() override;
  void onRemoveButtonClicked() override;
};

} // namespace kv::client

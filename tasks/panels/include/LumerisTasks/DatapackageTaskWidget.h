#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class DatapackageTaskWidget;
}

namespace kv::asset {
class Container;
class Session;
}

namespace kv::client {

class ApplicableConf;
class BucketTool;
class ColorTool;
struct ServicesInterface;
class VisibilityTool;

/// The side panel of an active data-package task: the shared visibility,
/// colour and export-bucket tools, a button that edits the task's
/// authorized configurations and one that exports the whole package
/// through the action "DatapackageExportAction".
///
/// Owns its form; the services, the session and the shared tools (lent by
/// the widget builder, each possibly null or deleted with the builder) are
/// not owned. GUI thread only.
class LUMERISTASKS_EXPORT DatapackageTaskWidget : public QWidget {
  Q_OBJECT

public:
  explicit DatapackageTaskWidget(ServicesInterface* services, QWidget* parent = nullptr,
                                 Qt::WindowFlags flags = Qt::WindowFlags());
  ~DatapackageTaskWidget() override;

  /// Points the panel and its tools at a task (a null session detaches
  /// them and takes the tools out of the panel).
  void setActiveTaskContainer(kv::asset::Session* session, const QByteArray& containerId,
                              const QByteArray& visibilityId, const QByteArray& colorsId);

public slots:
  void on_confButton_clicked();
  /// The disabled-looking icon while no configuration is authorized.
  void updateConfButton();
  /// Asks for the target file and starts the package export; refused,
  /// with a message, for a user without the right to export 3D data.
  void on_exportAllButton_clicked();

private:
  kv::asset::Container* taskContainer() const;
  ApplicableConf* applicableConf() const;

  std::unique_ptr<Ui::DatapackageTaskWidget> mUi;
  ServicesInterface* mServices;
  // The builder owns the tools and may delete them first.
  QPointer<VisibilityTool> mVisibilityTool;
  QPointer<BucketTool> mBucketTool;
  QPointer<ColorTool> mColorTool;
  kv::asset::Session* mSession = nullptr;
  QByteArray mContainerId;
};

} // namespace kv::client

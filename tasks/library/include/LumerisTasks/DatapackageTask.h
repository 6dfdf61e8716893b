#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <TaskCore/TaskDescriptor.h>
#include <TaskCore/TaskInterface.h>

#include <memory>

namespace kv::client {

class ApplicableConf;
class DatapackageTaskWidget;
class KevraneTaskLibrary;

/// The task of a container of type "DatapackageTask": the export buckets,
/// visibility, colours and applicable configuration that a data-package
/// export writes. While active it shows the data-package panel and makes
/// those contents the context's active ones.
///
/// The served container owns the contents; the task owns its panel
/// (created on the first activation). Created by Factory, owned by the
/// library. GUI thread only.
class LUMERISTASKS_EXPORT DatapackageTask : public kv::asset::TaskInterface {
public:
  static constexpr const char* cTaskType = "DatapackageTask";
  static constexpr const char* cTaskVersion = "1.2";

  /// `library` may be null for an instance that only answers questions.
  DatapackageTask(kv::asset::Container* container, KevraneTaskLibrary* library);
  /// Deactivates, removes the container's visual context when this task's
  /// factory created it, and deletes the panel.
  ~DatapackageTask() override;

  static kv::asset::TaskDescriptor GetTaskDescriptor();
  /// The task of a container at version "1.2", or of a new one (which it
  /// fills with an applicable configuration, the exports, a visibility and
  /// the colours); null when the container is of another version, its
  /// visual context exists already or it does not hold exactly one
  /// applicable configuration.
  static kv::asset::TaskInterface* Factory(kv::asset::Container* container,
                                           KevraneTaskLibrary* library);

  /// Appends the "datapackage" profile kind.
  void getExportProfilBuilders(tExportProfilBuilders& builders) const override;

  /// The panel; null before the first activation.
  DatapackageTaskWidget* getPanel() const { return mPanel.get(); }

protected:
  void onTaskActiveChanged(bool active) override;

private:
  void fillNewContainer();

  KevraneTaskLibrary* mLibrary;
  std::unique_ptr<DatapackageTaskWidget> mPanel;
  ApplicableConf* mApplicableConf = nullptr;
  /// Whether the factory created the container's visual context.
  bool mOwnsVisualContext = false;
};

} // namespace kv::client

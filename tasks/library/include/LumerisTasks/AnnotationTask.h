#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <TaskCore/TaskDescriptor.h>
#include <TaskCore/TaskInterface.h>

#include <memory>

namespace kv::client {

class AnnotationTaskWidget;
class ApplicableConf;
class KevraneTaskLibrary;
class LayerModel;
class MetaAnnotationList;
class VisibilityModel;

/// The task of a container of type "AnnotationTask": meta annotations whose
/// types, forms and 3D look come from the project's annotation script. While
/// active it makes its container's visual context, visibility, layer and
/// applicable configuration the context's active ones; at its first
/// activation it brings the stored meta annotations to the current script.
///
/// The served container owns the contents the task points at. Created by
/// Factory, owned by the library. GUI thread only.
class LUMERISTASKS_EXPORT AnnotationTask : public kv::asset::TaskInterface {
  Q_OBJECT

public:
  static constexpr const char* cTaskType = "AnnotationTask";
  static constexpr const char* cTaskVersion = "1.0";

  /// `library` may be null for an instance that only answers questions.
  AnnotationTask(kv::asset::Container* container, KevraneTaskLibrary* library);
  /// Deactivates first; removes the container's visual context when this
  /// task's factory created it.
  ~AnnotationTask() override;

  static kv::asset::TaskDescriptor GetTaskDescriptor();
  /// The task of a container at version "1.0", or of a new one (which it
  /// fills with its initial contents); null, logging why where it matters,
  /// when the container does not fit or its visual context already exists.
  static kv::asset::TaskInterface* Factory(kv::asset::Container* container,
                                           KevraneTaskLibrary* library);

  void getExportProfilBuilders(tExportProfilBuilders& builders) const override;
  /// Lets the panel add its entries to the 3D view's menu; nothing before
  /// the first activation.
  void addContextMenuActions(QMenu* menu, const QPoint& position) const override;
  /// Null until the first activation.
  AnnotationTaskWidget* getTaskWidget() const { return mPanel.get(); }
  VisibilityModel* getVisibilityModel() const { return mVisibility; }
  ApplicableConf* getApplicableConfModel() const { return mApplicableConf; }

protected:
  void onTaskActiveChanged(bool active) override;

private:
  /// Fills a container no task type has filled yet.
  void fillNewContainer();
  /// Finds the one visibility, layer, list and applicable configuration;
  /// false unless each is there exactly once.
  bool bindContents();
  /// Lets the customizer bring every listed meta annotation up to date.
  void migrateStoredAnnotations();
  /// Creates the panel and migrates the stored annotations, once.
  void createPanel();
  /// Points the panel at this task and its list, or at nothing.
  void updatePanel(bool active);

  KevraneTaskLibrary* mLibrary;
  VisibilityModel* mVisibility = nullptr;
  LayerModel* mLayer = nullptr;
  ApplicableConf* mApplicableConf = nullptr;
  MetaAnnotationList* mList = nullptr;
  std::unique_ptr<AnnotationTaskWidget> mPanel;
  /// Whether the factory created the container's visual context.
  bool mOwnsVisualContext = false;
  /// Whether the first activation has run.
  bool mPrepared = false;
};

} // namespace kv::client

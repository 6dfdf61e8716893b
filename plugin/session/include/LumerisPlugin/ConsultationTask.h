#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetIds.h>
#include <TaskCore/TaskInterface.h>

#include <QPointer>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class CutPlaneModel;
class LayerModel;

/// The session's built-in task, over a container of its own outside the
/// user session: a layer of consultation filters, a visibility listing it
/// and one cut plane. The container is not owned (the internal session
/// holds it); the layer and the cut plane belong to the container. The
/// plug-in's context and services are reached through the plug-in at each
/// use, so a task that outlives them only skips what needs them. Owned by
/// the session; GUI thread only.
class LUMERISPLUGIN_EXPORT ConsultationTask : public kv::asset::TaskInterface {
  Q_OBJECT

public:
  /// Adds the cut plane (properties "consultationCutPlane" true and
  /// "keepActive" false) and names an unnamed container "Consultation".
  ConsultationTask(kv::asset::Container* container, kal::qzDMIApplication* application);
  /// Removes the container's visual context and deactivates the task.
  ~ConsultationTask() override;

  /// The three builders of the plain consultation's export kinds come with
  /// the export settings pages; none yet.
  void getExportProfilBuilders(tExportProfilBuilders& builders) const override;

  /// Once per run of the program, whichever task calls it: creates the
  /// container's visual context, the visibility and the layer, then the
  /// default filters. When the context refuses the visual context (DEBUG
  /// "Unable to create visual context"), nothing is built and the next call
  /// tries again.
  void initialize();
  /// When the build's dictionary is known and the layer holds only its first
  /// filter: one attribute-values filter (exclusion) per quick-split
  /// attribute that has values, in dictionary order.
  void applyDefaultFilters();
  /// Removes every filter of the layer but the first, then applies the
  /// default filters, as one undo step named "Reset".
  void reset();

  /// Empty before `initialize` has built the layer.
  kv::asset::tContentId getLayerId() const;
  CutPlaneModel* getCutPlane() const;
  /// True once `initialize` has completed in this run.
  static bool IsInitialized();

protected:
  /// Activation points the context at the consultation: its visual context,
  /// no task widget, its visibility, its layer, no applicable configuration.
  void onTaskActiveChanged(bool active) override;

private:
  kal::qzDMIApplication* mApplication;
  // The container owns both and may delete them first.
  QPointer<LayerModel> mLayer;
  QPointer<CutPlaneModel> mCutPlane;
};

} // namespace kv::client

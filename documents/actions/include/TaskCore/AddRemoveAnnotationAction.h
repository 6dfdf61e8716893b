#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalAction.h>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <vector>

namespace kv::asset {
class Container;
}

namespace kv::client {

struct ServicesInterface;

/// "AddRemoveAnnotationAction": adds the annotation views of a clipboard
/// payload to an annotation content, or removes views from it by index, as
/// one undo step. Configured right before each trigger (setDataForAdd or
/// setDataForRemove, the last call wins); every trigger forgets the
/// configuration.
///
/// The payload is the annotation-view clipboard format, JSON text from any
/// program: an object whose "views" array holds views in their map form
/// (other elements are skipped) and whose "rasters" object maps resource
/// ids to Base64 bytes. It is read through the bounded JSON reader; what
/// does not read adds nothing. Each annotation of a pasted view becomes a
/// view of its own, appended with the view's frame and settings.
///
/// The services are not owned; the container is held behind a guarded
/// pointer. GUI thread only.
class TASKCORE_EXPORT AddRemoveAnnotationAction : public kal::kalAction {
  Q_OBJECT
public:
  static const QString sActionName;

  AddRemoveAnnotationAction(kal::kalActionManager* manager, ServicesInterface* services);
  ~AddRemoveAnnotationAction() override;

  void setDataForAdd(kv::asset::Container* container, const QByteArray& annotationId,
                     const QByteArray& payload);
  /// Takes the caller's indices over by swapping vectors (the caller gets
  /// the action's former list), then sorts them and drops repeats.
  void setDataForRemove(kv::asset::Container* container, const QByteArray& annotationId,
                        std::vector<unsigned int>& indices);

protected slots:
  void onTriggered();

private:
  void removeViews(kal::kalActionManager& manager);
  void addViews(kal::kalActionManager& manager);
  void clearData();

  QPointer<kv::asset::Container> mContainer;
  ServicesInterface* mServices;
  QByteArray mAnnotationId;
  QByteArray mPayload;
  std::vector<unsigned int> mIndices;
  bool mRemove = false;
};

} // namespace kv::client

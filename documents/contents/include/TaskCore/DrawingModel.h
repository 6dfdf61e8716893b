#pragma once

#include <TaskCore/Content.h>
#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QList>

#include <memory>

namespace kv::drawing::model {
class PrimitiveModel;
}

namespace kv::client {

/// The content that holds a 2D sketch drawn over a camera view or a slide.
/// The sketch itself, its stored form and its editing belong to the owned
/// primitive model; every edit of it marks this content modified. Pictures
/// of the sketch are container resources, named by their ids. GUI thread
/// only.
class TASKCORE_EXPORT DrawingModel : public kv::asset::Content {
  Q_OBJECT
  Q_PROPERTY(bool empty READ isEmpty)

public:
  static const QByteArray sDrawingModelTypeName;

  explicit DrawingModel(QObject* parent = nullptr);
  ~DrawingModel() override;

  /// A new drawing without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  /// The sketch, owned by the drawing, for the editor to bind to.
  kv::drawing::model::PrimitiveModel* model() const;
  bool isEmpty() const;
  /// The non-empty resource id of each primitive, in primitive order; an id
  /// two primitives use is listed twice.
  QList<QByteArray> neededResourcesIds() const;
  /// Removes every primitive as one undo step on the action manager's
  /// stack; without common services or action manager, nothing happens.
  void clear();

  void toVariantMap(QVariantMap& map) const override;
  bool fromVariantMap(const QVariantMap& map) override;
  void initializeWithServices(kv::client::ServicesInterface* services) override;
  /// A sketch refers to no other content.
  void remapContentId(const tContentIdMap& ids) override;

protected:
  void appendReferencedResourceIdsImpl(kv::asset::tResourceIdSet& resources) const override;

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::client

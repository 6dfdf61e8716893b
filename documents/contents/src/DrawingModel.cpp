/*
 * Wraps a primitive model, the sketch, as a content of a container. Changes in the sketch arrive
 * through its modified signal and mark this content modified, except while a stored form is being
 * read. Clearing goes the other way round: it pushes a command, which finds this drawing by its id
 * and empties the sketch. Services have to be set before that works.
 */
#include <TaskCore/DrawingModel.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentCommands.h>
#include <TaskCore/ServicesInterface.h>

#include <Drawing/PrimitiveInterface.h>
#include <Drawing/PrimitiveModel.h>
#include <KalKernel/kalActionManager.h>

namespace kv::client {

const QByteArray DrawingModel::sDrawingModelTypeName("drawing");

struct DrawingModel::Private {
  kv::drawing::model::PrimitiveModel mModel;
  ServicesInterface* mServices = nullptr;
  // Reading a stored form rebuilds the sketch primitive by primitive; a read
  // marks nothing modified.
  bool mReading = false;
};

DrawingModel::DrawingModel(QObject* parent)
    : Content(sDrawingModelTypeName, parent), d(std::make_unique<Private>()) {
  connect(&d->mModel, &kv::drawing::model::PrimitiveModel::modified, this, [this] {
    if (!d->mReading) setModified();
  });
}

DrawingModel::~DrawingModel() {
  // The sketch signals while it empties itself; this content is no longer
  // a receiver by then.
  disconnect(&d->mModel, nullptr, this, nullptr);
}

kv::asset::Content* DrawingModel::CreateInstance() { return new DrawingModel(); }

kv::drawing::model::PrimitiveModel* DrawingModel::model() const { return &d->mModel; }

bool DrawingModel::isEmpty() const { return d->mModel.count() == 0; }

// An id appears once for every primitive that uses it; primitives without a resource are skipped.
QList<QByteArray> DrawingModel::neededResourcesIds() const {
  QList<QByteArray> ids;
  for (int i = 0; i < d->mModel.count(); ++i) {
    const QByteArray id = d->mModel.get(i)->resourceId();
    if (!id.isEmpty()) ids.append(id);
  }
  return ids;
}

// Leaves the sketch untouched here, because the pushed CleanDrawingCommand saves it and empties it
// in its redo. Without services or an action manager there is nowhere to push, and the call does
// nothing.
void DrawingModel::clear() {
  CommonServicesInterface* common = d->mServices ? d->mServices->mCommonServices : nullptr;
  kal::kalActionManager* manager = common ? common->getActionManager() : nullptr;
  if (!manager) return;
  auto* container = qobject_cast<kv::asset::Container*>(getContainer());
  manager->pushCommand(new CleanDrawingCommand(container, getContentId()), true);
}

void DrawingModel::toVariantMap(QVariantMap& map) const { d->mModel.toQVariantMap(map); }

bool DrawingModel::fromVariantMap(const QVariantMap& map) {
  // The flag is raised only around the read, so edits made afterwards mark the content modified
  // again.
  d->mReading = true;
  const bool read = d->mModel.fromQVariantMap(map);
  d->mReading = false;
  return read;
}

void DrawingModel::initializeWithServices(ServicesInterface* services) { d->mServices = services; }

void DrawingModel::remapContentId(const tContentIdMap&) {}

void DrawingModel::appendReferencedResourceIdsImpl(kv::asset::tResourceIdSet& resources) const {
  for (const QByteArray& id : neededResourcesIds()) resources.insert(id);
}

} // namespace kv::client

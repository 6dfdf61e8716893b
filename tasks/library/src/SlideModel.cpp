/*
 * Keeps a slide as a set of content ids: the view state lives in seven separate contents, and the
 * slide stores the ids that point to them. One private visitor pairs the ids with their map keys,
 * and saving, loading, remapping and listing all run through it, so they agree on the set. A new
 * slide gets its ids when its parts are instantiated, a loaded one takes them from the map.
 * Receiving the services registers a visual context under the slide's content id, which the
 * destructor removes.
 */
#include <LumerisTasks/SlideModel.h>

#include <TaskCore/AnnotationModel.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/CutPlanes.h>
#include <TaskCore/LegendModel.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/VisibilityModel.h>

#include "TaskLog.h"

namespace kv::client {

struct SlideModel::Data {
  // Not owned. Null until initializeWithServices supplies one; the destructor calls it, so the
  // context has to outlive the slide.
  ContextInterface* mContext = nullptr;
  QByteArray mVisibilityId;
  QByteArray mCameraId;
  QByteArray mColorsId;
  QByteArray mCutPlanesId;
  QByteArray mAnnotationId;
  QByteArray mApplicableConfId;
  QByteArray mLegendId;
  // Runtime state, left out of toVariantMap.
  bool mSelected = false;
};

const QByteArray SlideModel::sSlideTypeName = QByteArrayLiteral("slide");

SlideModel::SlideModel(QObject* parent)
    : kv::asset::Notable(sSlideTypeName, parent), d(std::make_unique<Data>()) {}

SlideModel::~SlideModel() {
  if (d->mContext) d->mContext->removeVisualContext(getContentId());
}

kv::asset::Content* SlideModel::CreateInstance() { return new SlideModel(); }

// Templated on D so that one list serves both const and mutable Data. An id added here is saved,
// loaded, remapped and listed at once, but instanciateAggregatedContent must still create its
// content. The keys are the stored format: after a rename, ids saved under the old key would no
// longer be found.
template <class D, class Visit> void SlideModel::ForEachId(D& data, Visit visit) {
  visit(QStringLiteral("visibility"), data.mVisibilityId);
  visit(QStringLiteral("camera"), data.mCameraId);
  visit(QStringLiteral("colors"), data.mColorsId);
  visit(QStringLiteral("cutplanes"), data.mCutPlanesId);
  visit(QStringLiteral("annotation"), data.mAnnotationId);
  visit(QStringLiteral("applicableconf"), data.mApplicableConfId);
  visit(QStringLiteral("legend"), data.mLegendId);
}

const QByteArray& SlideModel::getVisibilityId() const { return d->mVisibilityId; }
void SlideModel::setVisibilityId(const QByteArray& id) { d->mVisibilityId = id; }
const QByteArray& SlideModel::getCameraId() const { return d->mCameraId; }
void SlideModel::setCameraId(const QByteArray& id) { d->mCameraId = id; }
const QByteArray& SlideModel::getColorsId() const { return d->mColorsId; }
void SlideModel::setColorsId(const QByteArray& id) { d->mColorsId = id; }
const QByteArray& SlideModel::getCutPlanesId() const { return d->mCutPlanesId; }
void SlideModel::setCutPlanesId(const QByteArray& id) { d->mCutPlanesId = id; }
const QByteArray& SlideModel::getAnnotationId() const { return d->mAnnotationId; }
void SlideModel::setAnnotationId(const QByteArray& id) { d->mAnnotationId = id; }
const QByteArray& SlideModel::getApplicableConfId() const { return d->mApplicableConfId; }
void SlideModel::setApplicableConfId(const QByteArray& id) { d->mApplicableConfId = id; }
const QByteArray& SlideModel::getLegendId() const { return d->mLegendId; }
void SlideModel::setLegendId(const QByteArray& id) { d->mLegendId = id; }

bool SlideModel::isSelected() const { return d->mSelected; }

void SlideModel::setSelected(bool selected) {
  if (d->mSelected == selected) return;
  d->mSelected = selected;
  emit selectedChanged();
}

void SlideModel::toVariantMap(QVariantMap& map) const {
  kv::asset::Notable::toVariantMap(map);
  map.insert(QStringLiteral("slideVersion"), cSlideVersion);
  // The unique_ptr yields a mutable Data even in a const method; the cast makes the visitor
  // receive const ids.
  ForEachId(static_cast<const Data&>(*d), [&map](const QString& key, const QByteArray& id) {
    map.insert(key, QString::fromUtf8(id));
  });
}

bool SlideModel::fromVariantMap(const QVariantMap& map) {
  if (!kv::asset::Notable::fromVariantMap(map)) return false;
  const auto version = map.constFind(QStringLiteral("slideVersion"));
  if (version == map.constEnd()) return false;
  // Equal or older versions load and newer ones are refused: if cSlideVersion were 3, then 2 and 3
  // pass and 4 fails. A map without a version was refused above.
  if (version->toInt() > cSlideVersion) {
    tasklog::Line(qz::WARNING) << "Fail to load slide model, incompatible version";
    return false;
  }
  ForEachId(*d, [&map](const QString& key, QByteArray& id) {
    const auto value = map.constFind(key);
    // A missing key leaves the id as it was and does not fail the load.
    if (value != map.constEnd()) id = value->toString().toUtf8();
  });
  return true;
}

void SlideModel::instanciateAggregatedContent(std::vector<kv::asset::Content*>& contents) {
  auto* visibility = new VisibilityModel();
  auto* camera = new CameraModel();
  auto* colors = new ColorsModel();
  auto* cutPlanes = new CutPlanes();
  auto* annotation = new AnnotationModel();
  auto* applicableConf = new ApplicableConf();
  auto* legend = new LegendModel();
  d->mVisibilityId = visibility->getContentId();
  d->mCameraId = camera->getContentId();
  d->mColorsId = colors->getContentId();
  d->mCutPlanesId = cutPlanes->getContentId();
  d->mAnnotationId = annotation->getContentId();
  d->mApplicableConfId = applicableConf->getContentId();
  d->mLegendId = legend->getContentId();
  // The legend refers to the slide's colors, so this has to follow the assignment of mColorsId.
  legend->setColorsContentId(d->mColorsId);
  legend->setNotableContentId(getContentId());
  // The caller receives the raw pointers behind whatever the vector already held; the slide keeps
  // the ids alone.
  contents.insert(contents.end(),
                  {visibility, camera, colors, cutPlanes, annotation, applicableConf, legend});
}

void SlideModel::initializeWithServices(kv::client::ServicesInterface* services) {
  d->mContext = services ? services->mContext : nullptr;
  if (d->mContext) d->mContext->createVisualContext(getContentId());
}

void SlideModel::remapContentId(const tContentIdMap& ids) {
  ForEachId(*d, [&ids](const QString&, QByteArray& id) {
    // An id without an entry in the map keeps its value.
    const auto mapped = ids.find(id);
    if (mapped != ids.end()) id = mapped->second;
  });
}

void SlideModel::appendAggregatedContentIdsImpl(tContentIdVector& ids) const {
  // Ids come in ForEachId order, and unset ones are appended as empty arrays.
  ForEachId(static_cast<const Data&>(*d),
            [&ids](const QString&, const QByteArray& id) { ids.push_back(id); });
}

} // namespace kv::client

/*
 * Holds one annotation's JSON data, its type, a camera frame and the id of a separate
 * AnnotationModel that carries the 3D part. That part is not stored here: the methods that read or
 * change it take the container and look the AnnotationModel up by the id.
 * setAnnotation3DJsonContent replaces it and keeps the parsed view in mView, which moveOriginPos
 * later uses to bring a point into the view's plane. toVariantMap and fromVariantMap save and load
 * the model's own fields, without the selection.
 */
#include <LumerisTasks/MetaAnnotationModel.h>

#include <LumerisTasks/MetaAnnotationCustomizer.h>

#include <JsonQtKit/QtVariantConversion.h>
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/Container.h>
#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSystem/qzVariantMapImpl.h>

#include "TaskLog.h"

#include <cstring>

namespace kv::client {

namespace {

constexpr int cCameraParamCount = 7;

// Compares bits, not values: a NaN equals itself here, so it cannot make a frame differ on each
// call, while 0.0 and -0.0 count as different.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameFrame(const qzCameraFrame& a, const qzCameraFrame& b) {
  for (int i = 0; i < 3; ++i) {
    if (!SameBits(a.mLocation[i], b.mLocation[i])) return false;
  }
  for (int i = 0; i < 4; ++i) {
    if (!SameBits(a.mRotation[i], b.mRotation[i])) return false;
  }
  return true;
}

} // namespace

const QByteArray MetaAnnotationModel::sMetaAnnotationTypeName = QByteArrayLiteral("metaAnnotation");

struct MetaAnnotationModel::Private {
  QMap<QString, QVariant> mJsonContent;
  QString mType;
  QByteArray mAnnotationId;
  qzCameraFrame mCameraFrame;
  qz::qzPointer<qz::qzAnnotationView> mView;
  bool mSelected = false;

  // Four zeros are not a unit quaternion, so this start value stands for no real rotation. The
  // location is zeroed in the model's constructor; SameFrame needs both to be defined.
  Private() { mCameraFrame.mRotation = Wm4::Quaternion<float>(0.0f, 0.0f, 0.0f, 0.0f); }
};

MetaAnnotationModel::MetaAnnotationModel(QObject* parent)
    : kv::asset::Content(sMetaAnnotationTypeName, parent), d(std::make_unique<Private>()) {
  d->mCameraFrame.mLocation = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
}

MetaAnnotationModel::~MetaAnnotationModel() = default;

kv::asset::Content* MetaAnnotationModel::CreateInstance() { return new MetaAnnotationModel(); }

void MetaAnnotationModel::toVariantMap(QVariantMap& map) const {
  map.insert(QStringLiteral("metaAnnotationVersion"), cMetaAnnotationVersion);
  map.insert(QStringLiteral("type"), d->mType);
  map.insert(QStringLiteral("metaAnnotationData"), d->mJsonContent);
  map.insert(QStringLiteral("annotation"), QString::fromUtf8(d->mAnnotationId));
  const qzCameraFrame& frame = d->mCameraFrame;
  QVariantList params;
  params.reserve(cCameraParamCount);
  // Seven numbers in a fixed order: location at 0 to 2, rotation at 3 to 6. fromVariantMap reads
  // them back by position. Widening float to double is exact, so finite values survive a round
  // trip.
  for (int i = 0; i < 3; ++i) params.push_back(static_cast<double>(frame.mLocation[i]));
  for (int i = 0; i < 4; ++i) params.push_back(static_cast<double>(frame.mRotation[i]));
  map.insert(QStringLiteral("cameraparams"), params);
}

// Both refusals come before the first assignment, so a rejected map leaves the model as it was.
// After that each key is optional, and a missing one keeps the current value.
bool MetaAnnotationModel::fromVariantMap(const QVariantMap& map) {
  const auto version = map.constFind(QStringLiteral("metaAnnotationVersion"));
  if (version == map.constEnd()) return false;
  // The current version and older ones load; the next one up is refused.
  if (version->toInt() >= cMetaAnnotationVersion + 1) {
    tasklog::Line(qz::WARNING) << "Fail to load meta annotation model, incompatible version";
    return false;
  }
  if (const auto type = map.constFind(QStringLiteral("type")); type != map.constEnd())
    d->mType = type->toString();
  if (const auto data = map.constFind(QStringLiteral("metaAnnotationData")); data != map.constEnd())
    d->mJsonContent = data->toMap();
  if (const auto id = map.constFind(QStringLiteral("annotation")); id != map.constEnd())
    d->mAnnotationId = id->toString().toUtf8();
  if (const auto camera = map.constFind(QStringLiteral("cameraparams")); camera != map.constEnd()) {
    // A short list cannot give a whole frame: the stored one stays.
    const QVariantList params = camera->toList();
    if (params.size() >= cCameraParamCount) {
      for (int i = 0; i < 3; ++i) d->mCameraFrame.mLocation[i] = params[i].toFloat();
      for (int i = 0; i < 4; ++i) d->mCameraFrame.mRotation[i] = params[3 + i].toFloat();
    }
  }
  return true;
}

const QMap<QString, QVariant>& MetaAnnotationModel::getJsonContent() const {
  return d->mJsonContent;
}

void MetaAnnotationModel::setJsonContent(const QMap<QString, QVariant>& content) {
  // Without this test, writing back equal content would emit jsonContentChanged again, and a slot
  // that does so would loop.
  if (content == d->mJsonContent) return;
  d->mJsonContent = content;
  emit jsonContentChanged();
}

const QString& MetaAnnotationModel::getType() const { return d->mType; }

void MetaAnnotationModel::setType(const QString& type) {
  if (type != d->mType) d->mType = type;
}

const QByteArray& MetaAnnotationModel::getAnnotationId() const { return d->mAnnotationId; }

void MetaAnnotationModel::setAnnotationId(const QByteArray& id) { d->mAnnotationId = id; }

const qzCameraFrame& MetaAnnotationModel::getCameraFrame() const { return d->mCameraFrame; }

void MetaAnnotationModel::setCameraFrame(const qzCameraFrame& frame) {
  // The position counts too: "fit" and the standard views move the camera
  // without turning it.
  if (SameFrame(frame, d->mCameraFrame)) return;
  d->mCameraFrame.mLocation = frame.mLocation;
  d->mCameraFrame.mRotation = frame.mRotation;
  setModified();
}

bool MetaAnnotationModel::isSelected() const { return d->mSelected; }

void MetaAnnotationModel::setSelected(bool selected) {
  if (selected == d->mSelected) return;
  d->mSelected = selected;
  emit selectedChanged();
}

// The path is split at '/', so "a/b" reads key b in the map under key a. Empty content and a path
// that leads nowhere both give an empty variant. The whole map is converted on each call, which
// adds up in loops.
qz::qzVariant MetaAnnotationModel::getValuePath(const std::string& path) const {
  if (d->mJsonContent.isEmpty()) return qz::qzVariant();
  qz::qzVariant::qzVariantMapImpl content;
  qVariantMapToQzVariantMap(d->mJsonContent, content);
  return content.getValuePath(path.c_str(), qz::qzVariant(), '/');
}

// Returns a copy of the first view in the record, or an empty map when the container, the
// annotation or its views are missing. Changing the copy has no effect until it goes through
// setAnnotation3DJsonContent.
QMap<QString, QVariant>
MetaAnnotationModel::getAnnotation3DJsonContent(const kv::asset::Container* container) const {
  if (!container) return {};
  const auto* annotation = container->getContent<AnnotationModel>(d->mAnnotationId);
  if (!annotation) return {};
  QVariantMap record;
  annotation->toVariantMap(record);
  if (record.isEmpty()) return {};
  const QVariantList views = record.value(QStringLiteral("annotationViews")).toList();
  if (views.isEmpty()) return {};
  return views.front().toMap();
}

void MetaAnnotationModel::setAnnotation3DJsonContent(const QMap<QString, QVariant>& view,
                                                     kv::asset::Container* container,
                                                     MetaAnnotationCustomizer* customizer) {
  if (!container) return;
  auto* annotation = container->getContent<AnnotationModel>(d->mAnnotationId);
  if (!annotation) return;
  if (annotation->getAnnotationCount() > 0) annotation->removeAnnotation(std::size_t{0}, nullptr);

  qz::qzVariant::qzVariantMapImpl form;
  qVariantMapToQzVariantMap(view, form);
  std::vector<std::string> errors;
  qz::qzPointer<qz::qzAnnotationView> built = qz::qzAnnotationView::FromVariantMap(form, errors);
  if (built.get() != d->mView.get()) d->mView = built;
  if (!errors.empty()) return;

  kv::asset::tResourceMap pictures;
  if (built && customizer) {
    for (const auto& item : built->mAnnotations) {
      // The type test is what makes the static_cast below valid.
      if (!item || item->getAnnotationType() != qz::qzAnnotationInterface::TYPE_RASTER) continue;
      const auto& raster = static_cast<const qz::qzAnnotationRaster&>(*item);
      const MetaAnnotationCustomizer::RasterData& data =
          customizer->getRasterDataByInternalId(QString::fromStdString(raster.mRasterName));
      if (data.data.isEmpty()) {
        tasklog::Line(qz::DEBUG) << "Unable to get raster data in meta anotation customizer";
        continue;
      }
      // The text is Base64 and is stored decoded: "aGk=" becomes the two bytes "hi".
      pictures[data.internalId.toUtf8()] = QByteArray::fromBase64(data.data.toUtf8());
    }
  }
  // Pictures go in before the annotation, so they are in the container when addAnnotation runs.
  container->addResources(pictures);
  annotation->addAnnotation(view, 0);
  annotation->setDisplayIn3D(true);
}

void MetaAnnotationModel::moveOriginPos(const Wm4::Vector3<float>& point,
                                        kv::asset::Container* container,
                                        MetaAnnotationCustomizer* customizer) {
  // mView is set by setAnnotation3DJsonContent; until then there is no plane and the point is
  // stored as given.
  Wm4::Vector3<float> local = point;
  if (d->mView) {
    qz::qzGenericTransformation<float> plane;
    d->mView->getPlaneTransform(plane);
    local = plane.ApplyInverse(point, true);
  }
  QMap<QString, QVariant> view = getAnnotation3DJsonContent(container);
  const QVariantList position{QVariant(local[0]), QVariant(local[1]), QVariant(local[2])};
  QVariantList annotations = view.value(QStringLiteral("annotations")).toList();
  // QVariant hands out copies, so each level has to be written back: the leader, the leader list,
  // the annotation, then the view. Every leader gets the same position: two annotations with one
  // and two leaders end up with three equal "pos" entries.
  for (QVariant& element : annotations) {
    QVariantMap annotation = element.toMap();
    QVariantList leaders = annotation.value(QStringLiteral("leaders")).toList();
    for (QVariant& leader : leaders) {
      QVariantMap leaderMap = leader.toMap();
      leaderMap.insert(QStringLiteral("pos"), position);
      leader = leaderMap;
    }
    annotation.insert(QStringLiteral("leaders"), leaders);
    element = annotation;
  }
  view.insert(QStringLiteral("annotations"), annotations);
  setAnnotation3DJsonContent(view, container, customizer);
}

void MetaAnnotationModel::instanciateAggregatedContent(std::vector<Content*>& contents) {
  // The new object is handed to the caller through the vector. Its id is kept, so the lookups
  // above find it once it is in the container.
  auto* annotation = new AnnotationModel();
  d->mAnnotationId = annotation->getContentId();
  contents.push_back(annotation);
}

void MetaAnnotationModel::initializeWithServices(kv::client::ServicesInterface*) {}

void MetaAnnotationModel::remapContentId(const tContentIdMap& ids) {
  // An id that is not in the map stays as it is.
  if (const auto found = ids.find(d->mAnnotationId); found != ids.end())
    d->mAnnotationId = found->second;
}

void MetaAnnotationModel::appendAggregatedContentIdsImpl(tContentIdVector& ids) const {
  ids.push_back(d->mAnnotationId);
}

} // namespace kv::client

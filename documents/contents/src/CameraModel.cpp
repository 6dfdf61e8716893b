/*
 * Stores a camera as location, orientation, frustum and centre of interest, together with a
 * thumbnail and the id of a drawing. It converts to and from the scene graph camera and asks the
 * GUI services to move there. The thumbnail is kept as a PNG resource in the container and decoded
 * when first asked for, so what the model itself saves is only an id. Reading a stored form emits
 * no signals of its own; emitNotificationSignals() announces the thumbnail and the drawing
 * afterwards.
 */
#include <TaskCore/CameraModel.h>

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/DrawingModel.h>
#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <qzGlView/qzCameraFrame.h>
#include <qzGlView/qzQtUtils.h>
#include <qzSceneGraph/qzCamera.h>

#include <QBuffer>
#include <QImage>
#include <QPixmap>

#include <array>

#include "QueryLog.h"
#include "ResourceIds.h"

namespace kv::client {

namespace {

constexpr int cThumbnailWidth = 320;
constexpr int cThumbnailHeight = 200;
// Equals 320 / 200, so a picture generated with this aspect fills the thumbnail box.
constexpr float cThumbnailAspect = 1.6f;
constexpr int cMoveDuration = 750;

// Six zeros are the frustum of a camera that has not been filled yet, which isValid() reports as
// not valid.
QVariantList ZeroFrustum() {
  QVariantList frustum;
  for (int i = 0; i < 6; ++i) frustum.append(QVariant(0.0f));
  return frustum;
}

} // namespace

const QByteArray CameraModel::sCameraModelTypeName("camera");

// State of the camera. The orientation is held twice, and storeOrientation() is the one place that
// writes both forms, so they stay in step.
struct CameraModel::Private {
  QVector3D mLocation;
  // As read or set; the float quaternion is derived from it.
  std::array<double, 4> mOrientation{1.0, 0.0, 0.0, 0.0};
  QQuaternion mOrientationF;
  QVariantList mFrustum = ZeroFrustum();
  QVector3D mCoi;
  // Made on first use: a picture needs a GUI application, a camera read or
  // built by a program without one does not.
  mutable std::unique_ptr<QPixmap> mThumbnail;

  QPixmap& thumbnail() const {
    // Creates a null pixmap, which getThumbnail() takes as the sign that nothing has been loaded.
    if (!mThumbnail) mThumbnail = std::make_unique<QPixmap>();
    return *mThumbnail;
  }
  // Names the PNG resource in the container; empty without a thumbnail. The pixmap is only a cache
  // of it.
  QByteArray mThumbnailId;
  // The id of a stored picture refused as too large, not read again.
  mutable QByteArray mRefusedThumbnailId;
  QByteArray mDrawingId;
  ServicesInterface* mServices = nullptr;

  void storeOrientation(double w, double x, double y, double z) {
    mOrientation = {w, x, y, z};
    mOrientationF = QQuaternion(float(w), float(x), float(y), float(z));
  }
};

CameraModel::CameraModel(QObject* parent)
    : Notable(sCameraModelTypeName, parent), d(std::make_unique<Private>()) {}

CameraModel::~CameraModel() = default;

kv::asset::Content* CameraModel::CreateInstance() { return new CameraModel(); }

const QVector3D& CameraModel::getLocation() const { return d->mLocation; }
const QQuaternion& CameraModel::getOrientation() const { return d->mOrientationF; }
const QVariantList& CameraModel::getFrustum() const { return d->mFrustum; }
const QVector3D& CameraModel::getCOI() const { return d->mCoi; }
const QByteArray& CameraModel::getDrawingId() const { return d->mDrawingId; }
const QByteArray& CameraModel::getThumbnailId() const { return d->mThumbnailId; }

void CameraModel::setLocation(const QVector3D& location) {
  // Exact comparison, so even the smallest difference marks the camera as modified, and an equal
  // value does not.
  if (location.x() == d->mLocation.x() && location.y() == d->mLocation.y() &&
      location.z() == d->mLocation.z())
    return;
  d->mLocation = location;
  setModified();
}

// Compares with the float form, as that is the precision a caller can have read from
// getOrientation().
void CameraModel::setOrientation(const QQuaternion& orientation) {
  const QQuaternion& held = d->mOrientationF;
  if (orientation.x() == held.x() && orientation.y() == held.y() &&
      orientation.z() == held.z() && orientation.scalar() == held.scalar())
    return;
  d->storeOrientation(orientation.scalar(), orientation.x(), orientation.y(), orientation.z());
  setModified();
}

void CameraModel::setFrustum(const QVariantList& frustum) {
  if (frustum == d->mFrustum) return;
  d->mFrustum = frustum;
  setModified();
}

void CameraModel::setCOI(const QVector3D& coi) {
  if (coi.x() == d->mCoi.x() && coi.y() == d->mCoi.y() && coi.z() == d->mCoi.z()) return;
  d->mCoi = coi;
  setModified();
}

void CameraModel::setDrawingId(const QByteArray& id) {
  d->mDrawingId = id;
  emit graphicsChanged();
}

// Loads the picture on the first call that finds a container and an id, then returns the cached
// one. The result is a null pixmap when there is nothing to load, the resource is missing or the
// picture is refused.
const QPixmap& CameraModel::getThumbnail() const {
  kv::asset::ContainerInterface* container = getContainer();
  QPixmap& thumbnail = d->thumbnail();
  // The refused id is compared with the current one, so a new thumbnail id is tried again without
  // any reset.
  if (thumbnail.isNull() && container && !d->mThumbnailId.isEmpty() &&
      d->mThumbnailId != d->mRefusedThumbnailId) {
    QByteArray bytes;
    if (container->getResource(d->mThumbnailId, bytes)) {
      // The size comes from the picture's header: a few bytes of PNG can
      // declare a picture of gigabytes, and no thumbnail the camera writes
      // is larger than the box it is scaled into.
      QSize size;
      const QSize box(cThumbnailWidth, cThumbnailHeight);
      // 320 times 200, that is 64000 pixels, computed in 64 bits.
      const std::int64_t pixels = std::int64_t(cThumbnailWidth) * cThumbnailHeight;
      const QImage image = qz::qzQtUtils::ReadBoundedImage(bytes, "png", box, pixels, &size);
      // Tested before the image itself, because a picture that is too large must be remembered as
      // refused, while one that merely fails to decode is not.
      if (size.isValid() && !qz::qzQtUtils::IsImageSizeWithin(size, box, pixels)) {
        d->mRefusedThumbnailId = d->mThumbnailId;
        qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
            << "Camera thumbnail not loaded: resource " << d->mThumbnailId.toStdString()
            << " holds a " << size.width() << "x" << size.height() << " picture, larger than "
            << cThumbnailWidth << "x" << cThumbnailHeight;
      } else if (!image.isNull()) {
        thumbnail = QPixmap::fromImage(image);
      }
    }
  }
  return thumbnail;
}

// Scales the picture, stores it as a PNG resource and makes it the current thumbnail. A null
// picture removes the thumbnail. Without a container the pixmap and id are still set, but no
// resource is written.
void CameraModel::setThumbnail(const QPixmap& picture) {
  kv::asset::ContainerInterface* container = getContainer();
  if (picture.isNull()) {
    // No picture (an undo back to a camera that had none): no thumbnail,
    // and the previous one is dropped with the other unreferenced resources.
    d->mThumbnail.reset();
    // The id goes together with the pixmap; otherwise getThumbnail() would load the old resource
    // again.
    d->mThumbnailId.clear();
  } else {
    // Fits the picture into the box without distortion: 400 by 400 becomes 200 by 200.
    const QPixmap scaled = picture.scaled(cThumbnailWidth, cThumbnailHeight, Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoding comes before any member is changed, so that a failure leaves pixmap and id matching
    // each other.
    if (!scaled.save(&buffer, "PNG")) {
      // Nothing is stored: the held thumbnail and its resource stay.
      LogQueryWarning("Camera thumbnail not stored, the picture could not be encoded as PNG");
      return;
    }
    d->thumbnail() = scaled;
    d->mThumbnailId = resourceids::ContentAddressedId("thumb_", png, "png");
    if (container) container->addResource(d->mThumbnailId, png);
  }
  if (container) {
    // Must follow the change of the id: appendReferencedResourceIdsImpl() reports the current one,
    // which protects the new picture and releases the old. The removed resources are handed back
    // here and not needed.
    kv::asset::tResourceMap removed;
    container->removeUnreferencedResources(removed);
  }
  emit thumbnailReady();
}

// Needs export services; without them, or when no picture comes out, the present thumbnail stays.
void CameraModel::requestThumbnail() {
  ExportServicesInterface* exports = d->mServices ? d->mServices->mExportServices : nullptr;
  if (!exports) return;
  QPixmap picture;
  if (exports->generateThumbnail(picture, cThumbnailAspect) && !picture.isNull())
    setThumbnail(picture);
}

// Copies the camera through the comparing setters, so taking over an identical camera does not
// mark this one modified. A null camera is ignored.
void CameraModel::fromQzCamera(const qz::qzCamera* camera, const QVector3D& coi) {
  if (!camera) return;
  const qzCameraFrame frame(*camera);
  const QVector3D location(frame.mLocation.X(), frame.mLocation.Y(), frame.mLocation.Z());
  setLocation(location);
  const Wm4::Quaternion<float>& rotation = frame.mRotation;
  const std::array<double, 4> orientation{rotation.W(), rotation.X(), rotation.Y(), rotation.Z()};
  // Compared with the doubles held. Widening a float to double is exact, so a rotation taken over
  // before compares equal.
  if (orientation != d->mOrientation) {
    d->storeOrientation(orientation[0], orientation[1], orientation[2], orientation[3]);
    setModified();
  }
  // Fixes the stored order as depth, up and right, each as minimum then maximum. convertToQz()
  // depends on it.
  setFrustum({QVariant(camera->GetDMin()), QVariant(camera->GetDMax()), QVariant(camera->GetUMin()),
              QVariant(camera->GetUMax()), QVariant(camera->GetRMin()),
              QVariant(camera->GetRMax())});
  setCOI(coi);
}

void CameraModel::convertToQz(qz::qzCamera& camera) const {
  qz::qzCoreCameraFrame frame;
  frame.mLocation = Wm4::Vector3<float>(d->mLocation.x(), d->mLocation.y(), d->mLocation.z());
  frame.mRotation = Wm4::Quaternion<float>(float(d->mOrientation[0]), float(d->mOrientation[1]),
                                           float(d->mOrientation[2]), float(d->mOrientation[3]));
  Wm4::Vector3<float> direction, up, right;
  frame.getCamVectors(direction, up, right);
  camera.SetFrame(frame.mLocation, direction, up, right);
  const QVariantList& f = d->mFrustum;
  // The frame is already set at this point; with any other number of entries the camera keeps the
  // frustum it came with.
  if (f.size() != 6) return;
  // SetFrustum() takes right, up and depth, the reverse of the stored order of pairs, hence the
  // indices 4, 5, 2, 3, 0, 1.
  camera.SetFrustum(f[4].toFloat(), f[5].toFloat(), f[2].toFloat(), f[3].toFloat(), f[0].toFloat(),
                    f[1].toFloat());
}

// The camera is created with new and belongs to the caller.
qz::qzCamera* CameraModel::convertToQz() const {
  auto* camera = new qz::qzCamera();
  convertToQz(*camera);
  return camera;
}

// One entry other than zero is enough; the values are not checked against each other.
bool CameraModel::isValid() const {
  if (d->mFrustum.size() != 6) return false;
  for (const QVariant& entry : d->mFrustum)
    if (entry.toDouble() != 0.0) return true;
  return false;
}

void CameraModel::moveTo() {
  GuiServicesInterface* gui = d->mServices ? d->mServices->mGuiServices : nullptr;
  // A camera that was never filled has a frustum of zeros and is not moved to.
  if (gui && isValid()) gui->moveToCamera(this, cMoveDuration);
}

void CameraModel::toVariantMap(QVariantMap& map) const {
  Notable::toVariantMap(map);
  map.insert(QStringLiteral("cameraVersion"), cCameraVersion);
  const auto& o = d->mOrientation;
  // The order is a fixed part of the stored form: 0 to 2 location, 3 to 6 orientation as w, x, y,
  // z, and 7 to 9 centre of interest. fromVariantMap() reads by these positions.
  map.insert(QStringLiteral("parameters"),
             QVariantList{double(d->mLocation.x()), double(d->mLocation.y()),
                          double(d->mLocation.z()), o[0], o[1], o[2], o[3], double(d->mCoi.x()),
                          double(d->mCoi.y()), double(d->mCoi.z())});
  map.insert(QStringLiteral("frustum"), d->mFrustum);
  map.insert(QStringLiteral("drawing"), QString::fromUtf8(d->mDrawingId));
  map.insert(QStringLiteral("thumbnailId"), QString::fromUtf8(d->mThumbnailId));
}

// Reads the base part first, then the camera's own. Only the version is required; for another key
// that is missing the present value stays. Values are applied as they are read, so those before a
// refused frustum have already been taken over.
bool CameraModel::fromVariantMap(const QVariantMap& map) {
  if (!Notable::fromVariantMap(map)) return false;
  const auto version = map.constFind(QStringLiteral("cameraVersion"));
  if (version == map.constEnd()) return false;
  if (qz::qzQtUtils::StoredVersion(*version) > cCameraVersion) {
    LogQueryWarning("Fail to load CameraModel, incompatible version");
    return false;
  }
  const auto parameters = map.constFind(QStringLiteral("parameters"));
  if (parameters != map.constEnd()) {
    const QVariantList p = parameters->toList();
    // Ten numbers or the camera would be read from past the list's end.
    if (p.size() < 10) return false;
    d->mLocation = QVector3D(p[0].toFloat(), p[1].toFloat(), p[2].toFloat());
    // Read as floats, kept as doubles: what a stored form holds is written
    // back as it was read.
    d->storeOrientation(p[3].toFloat(), p[4].toFloat(), p[5].toFloat(), p[6].toFloat());
    d->mCoi = QVector3D(p[7].toFloat(), p[8].toFloat(), p[9].toFloat());
  }
  const auto frustum = map.constFind(QStringLiteral("frustum"));
  if (frustum != map.constEnd()) {
    // A refused frustum is not kept: the camera would write a form that no
    // reading takes.
    QVariantList read = frustum->toList();
    if (read.size() != 6) return false;
    d->mFrustum = std::move(read);
  }
  const auto drawing = map.constFind(QStringLiteral("drawing"));
  if (drawing != map.constEnd()) d->mDrawingId = drawing->toString().toUtf8();
  const auto thumbnail = map.constFind(QStringLiteral("thumbnailId"));
  if (thumbnail != map.constEnd()) {
    d->mThumbnailId = thumbnail->toString().toUtf8();
    // Drops the cached picture of the previous id, so that getThumbnail() loads the one now named.
    d->mThumbnail.reset();
  }
  return true;
}

void CameraModel::emitNotificationSignals() {
  Notable::emitNotificationSignals();
  emit thumbnailReady();
  emit graphicsChanged();
}

// Creates the drawing that goes with a new camera and records its id, which is the only link kept
// here. The object itself is handed over through the list.
void CameraModel::instanciateAggregatedContent(std::vector<kv::asset::Content*>& contents) {
  auto* drawing = new DrawingModel();
  d->mDrawingId = drawing->getContentId();
  emit graphicsChanged();
  contents.push_back(drawing);
}

void CameraModel::initializeWithServices(ServicesInterface* services) { d->mServices = services; }

// Follows the drawing to its new id, for instance after a copy. An id that is not in the map
// stays, and nothing is emitted.
void CameraModel::remapContentId(const tContentIdMap& ids) {
  const auto found = ids.find(d->mDrawingId);
  if (found == ids.end()) return;
  d->mDrawingId = found->second;
  emit graphicsChanged();
}

void CameraModel::appendAggregatedContentIdsImpl(tContentIdVector& ids) const {
  ids.push_back(d->mDrawingId);
}

void CameraModel::appendReferencedResourceIdsImpl(kv::asset::tResourceIdSet& resources) const {
  // Reports the thumbnail as in use, which keeps removeUnreferencedResources() from dropping it.
  resources.insert(d->mThumbnailId);
}

} // namespace kv::client

/*
 * Collects what a screenshot program needs into one variant map and stores that map as a file in a
 * job folder. BuildMap gathers the tile settings, the view size, the camera and, if there is one,
 * the drawing with its resources; WriteUtf8 then serializes the map to the path that PathIn gives.
 * The functions share no state beyond the map and the folder.
 */
#include <LumerisPlugin/ScreenshotJobFile.h>

#include <Drawing/ExternalResourcesInterface.h>
#include <Drawing/PrimitiveModel.h>
#include <qzSceneGraph/qzCamera.h>
#include <TaskCore/DrawingModel.h>

#include "PluginLog.h"

#include <QDataStream>
#include <QFile>
#include <QVariantList>

namespace kv::client {

namespace {

QVariantList FloatList(const Wm4::Vector3<float>& v) {
  return QVariantList{QVariant(v.X()), QVariant(v.Y()), QVariant(v.Z())};
}

} // namespace

// No separator is added, so the folder must end with one: "out/" gives "out/res.conv", but "out"
// gives "outres.conv".
std::string ScreenshotJobFile::PathIn(const std::string& folder) { return folder + "res.conv"; }

QVariantMap ScreenshotJobFile::BuildMap(const Tiles& tiles, const View& view, const qz::qzCamera& camera,
                                        float verticalFov, const DrawingModel* drawing,
                                        const kv::drawing::controller::ExternalResourcesInterface* resources) {
  QVariantMap map;
  map.insert(QStringLiteral("targetwidth"), tiles.targetWidth);
  map.insert(QStringLiteral("targetheight"), tiles.targetHeight);
  map.insert(QStringLiteral("format"), tiles.format);
  map.insert(QStringLiteral("outfile"), QString::fromStdString(tiles.outFile));
  map.insert(QStringLiteral("tilecount"), tiles.tileCount);
  map.insert(QStringLiteral("extractIds"), tiles.extractIds);
  // Both maps are inserted even when they stay empty, so their keys exist without a drawing too.
  QVariantMap sketch;
  QVariantMap needed;
  if (drawing && drawing->model()) {
    drawing->model()->toQVariantMap(sketch);
    if (resources)
      for (const QByteArray& id : drawing->neededResourcesIds()) {
        QByteArray bytes;
        // A resource that cannot be found is left out and the job goes on without it.
        if (resources->getResource(id, bytes)) needed.insert(QString::fromUtf8(id), bytes);
      }
  }
  map.insert(QStringLiteral("2dset"), sketch);
  map.insert(QStringLiteral("resources"), needed);
  map.insert(QStringLiteral("fitwidth"), view.fitWidth);
  // The casts keep the fraction: a target of 3000 over a view of 2000 gives 1.5. The view width
  // must not be 0.
  map.insert(QStringLiteral("textscalefactor"), float(tiles.targetWidth) / float(view.width));
  map.insert(QStringLiteral("viewwidth"), view.width);
  map.insert(QStringLiteral("viewheight"), view.height);
  map.insert(QStringLiteral("camera_location"), FloatList(camera.GetLocation()));
  map.insert(QStringLiteral("camera_dvector"), FloatList(camera.GetDVector()));
  map.insert(QStringLiteral("camera_uvector"), FloatList(camera.GetUVector()));
  map.insert(QStringLiteral("camera_rvector"), FloatList(camera.GetRVector()));
  float fov = 0.0f, aspect = 0.0f, nearDistance = 0.0f, farDistance = 0.0f;
  camera.GetFrustum(fov, aspect, nearDistance, farDistance);
  // The caller's vertical angle takes the place of the `fov` read from the camera; the other three
  // values are the camera's own.
  map.insert(QStringLiteral("camera_frustum"),
             QVariantList{QVariant(verticalFov), QVariant(aspect), QVariant(nearDistance), QVariant(farDistance)});
  return map;
}

std::string ScreenshotJobFile::WriteUtf8(const std::string& folder, const QVariantMap& map) {
  const std::string path = PathIn(folder);
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return path;
  QDataStream stream(&file);
  // The map is stored in Qt's binary stream form, not as text, and a reader has to set this same
  // stream version.
  stream.setVersion(QDataStream::Qt_4_8);
  stream << map;
  // A job cut short would be read as another job: the program is left to
  // report the missing file instead.
  if (stream.status() != QDataStream::Ok || !file.flush()) {
    pluginlog::Line(qz::WARNING) << "Screenshot job file " << path << " not written: "
                                 << file.errorString().toStdString();
    // Closing tries the unwritten bytes again and fails again, which would
    // make `file.remove()` keep the file: it goes by its name.
    file.close();
    QFile::remove(file.fileName());
    return path;
  }
  file.close();
  return path;
}

} // namespace kv::client

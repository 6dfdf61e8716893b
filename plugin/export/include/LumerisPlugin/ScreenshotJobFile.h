#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QVariantMap>

#include <string>

namespace qz {
class qzCamera;
}
namespace kv::drawing::controller {
class ExternalResourcesInterface;
}

namespace kv::client {

class DrawingModel;

/// The job file "res.conv" that tells the screenshot program how to
/// assemble the tiles of a high-definition screenshot: one Qt data stream
/// (version 12, which the program reads) of a string-to-variant map with
/// sixteen keys. The values keep their variant types, which the program
/// relies on: unsigned ints for the sizes, format and tile count, floats
/// (not doubles) for the camera.
///
/// A plain value; `write` may run on any thread, the drawing and its
/// resources are read on the thread that owns them (the GUI thread).
class LUMERISPLUGIN_EXPORT ScreenshotJobFile {
public:
  /// What the kernel knows of the tiles.
  struct Tiles {
    unsigned targetWidth = 0;
    unsigned targetHeight = 0;
    /// A `QImage` format number: 5 with alpha, 13 opaque.
    unsigned format = 13;
    unsigned tileCount = 0;
    bool extractIds = false;
    /// UTF-8.
    std::string outFile;
  };
  /// The 3D view the screenshot was framed in.
  struct View {
    /// The engine keeps the horizontal field of view constant.
    bool fitWidth = false;
    int width = 0;
    int height = 0;
  };

  /// The path of the job file in `folder` (which ends with a separator).
  static std::string PathIn(const std::string& folder);

  /// The map of a job: the tiles, the view, the screenshot camera with the
  /// vertical field of view the kernel computed for the target size, and
  /// the drawing painted over the image (null for none) with the resources
  /// it needs, asked of `resources` (null: none delivered).
  static QVariantMap BuildMap(const Tiles& tiles, const View& view, const qz::qzCamera& camera, float verticalFov,
                              const DrawingModel* drawing,
                              const kv::drawing::controller::ExternalResourcesInterface* resources);

  /// Writes `map` to the job file in `folder` and returns the file's path,
  /// which is also returned when the file cannot be created (nothing is
  /// written then and the program reports the missing file).
  static std::string WriteUtf8(const std::string& folder, const QVariantMap& map);
};

} // namespace kv::client

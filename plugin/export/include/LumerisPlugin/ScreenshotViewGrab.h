#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QByteArray>
#include <QImage>

namespace kal {
class qzDMIApplication;
}
namespace kv::asset {
class Container;
}

namespace kv::client {

class DrawingModel;

/// The current 3D view as an image at the view's size, with the Qt
/// annotations and, for a non-empty `drawingId`, the 2D drawing painted
/// over it. Null when the view gives no picture. GUI thread; the overlay
/// and the view's scene items are hidden during the call and shown again.
LUMERISPLUGIN_EXPORT QImage grabViewImage(kal::qzDMIApplication* application, const QByteArray& drawingId);

/// The container of the active task; null without plug-in, session or
/// active task. Stays the session's. GUI thread.
LUMERISPLUGIN_EXPORT kv::asset::Container* findActiveTaskContainer(kal::qzDMIApplication* application);

/// The drawing content of that id in the active task; null for an empty id
/// (nothing is looked up), an unknown id or a content of another type.
/// Stays the container's. GUI thread.
LUMERISPLUGIN_EXPORT DrawingModel* findDrawingModel(kal::qzDMIApplication* application, const QByteArray& drawingId);

/// The drawing of the active camera content when the view still shows that
/// camera; else an empty id. `viewMatchesCamera` is false only when there
/// is a camera content and the view has moved away from it. GUI thread.
LUMERISPLUGIN_EXPORT QByteArray getActiveCameraDrawingId(kal::qzDMIApplication* application,
                                                         bool& viewMatchesCamera);

} // namespace kv::client

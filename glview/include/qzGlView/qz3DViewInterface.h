#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSceneGraph/qz3DViewCoreInterface.h>

class QGLFormat;

namespace qz {

/// The view of an engine as the applications see it: the engine side of
/// qz3DViewCoreInterface plus the OpenGL viewport and the object that
/// receives the input no overlay item took. GUI thread.
class QZGLVIEW_EXPORT qz3DViewInterface : public qz3DViewCoreInterface {
public:
  ~qz3DViewInterface() override;

  /// With true, a new OpenGL viewport of the format (what the driver gives
  /// may differ: see getOpenGLFormat); with false, a plain one again.
  virtual void setOpenGLSupport(bool enable, const QGLFormat& format) = 0;
  /// The obtained format; false (and the argument untouched) without an
  /// OpenGL viewport.
  virtual bool getOpenGLFormat(QGLFormat& format) = 0;
  virtual bool isOpenGLSupport() const = 0;
  /// A QObject on which applications install their event filters; owned by
  /// the view.
  virtual void* getBackgroundEventHandler() = 0;

protected:
  qz3DViewInterface() = default;
  qz3DViewInterface(const qz3DViewInterface&) = default;
  qz3DViewInterface& operator=(const qz3DViewInterface&) = default;
};

} // namespace qz

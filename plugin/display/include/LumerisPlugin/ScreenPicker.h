#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <TaskCore/TypedId.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzCamera;
class qzEngineInterface;
class qzQtAnnotationRenderer;
class qzSoftwareRendererEngine;
} // namespace qz

namespace kv::client {

/// Answers which geometry lies under pixels of the 3D view. With the OpenGL
/// engine it reads the frame's unpacked id image and depth copy back once
/// and answers every pick from those copies until the scene is marked dirty
/// or the view is resized; with the software engine it asks the software
/// renderer pixel by pixel, and the annotation renderer first.
///
/// Screen coordinates are pixels, origin top left, y downwards. Rectangles
/// are clipped to the view; an empty or negative size picks nothing.
///
/// The display creates one and installs it as an engine controller. GUI
/// thread only, between frames; the OpenGL read-back needs the view's
/// context current. Engines and renderers given are not owned.
class LUMERISPLUGIN_EXPORT ScreenPicker : public qz::qzGenericControllerInterface {
public:
  /// One hit pixel: its id (source in the two top bits) and world point.
  struct PickResult {
    tGeometryInstanceId id;
    Wm4::Vector3<float> point;
  };
  static_assert(sizeof(PickResult) == 16);

  ScreenPicker();
  ~ScreenPicker() override;
  ScreenPicker(const ScreenPicker&) = delete;
  ScreenPicker& operator=(const ScreenPicker&) = delete;

  /// The software engine and annotation renderer are forgotten.
  void setOpenGLEngine(qz::qzEngineInterface* engine);
  /// The OpenGL engine is forgotten; the annotation renderer may be null.
  void setSoftwareEngine(qz::qzSoftwareRendererEngine* engine, qz::qzQtAnnotationRenderer* annotations);
  qz::qzEngineInterface* getOpenGLEngine() const { return mEngine; }
  qz::qzSoftwareRendererEngine* getSoftwareEngine() const { return mSoftwareEngine; }

  /// A scene marked dirty (bits 0x45) makes the read-back stale.
  void updateController(qz::qzGenericRenderingContext* context) override;
  void clearController() override;

  /// Brings the read-back up to date (OpenGL engine only): false without an
  /// engine, texture manager, or either of the two named textures.
  bool refreshBuffers();
  /// Empties `results`, then one element per hit pixel of the rectangle.
  void pickArea(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                std::vector<PickResult>& results);
  /// The first hit of the 1 x 1 rectangle; id 0 and three FLT_MAX when none.
  void pickPoint(std::int32_t x, std::int32_t y, tGeometryInstanceId& id, Wm4::Vector3<float>& point);
  /// Distance along the view direction to the nearest hit of the rectangle;
  /// false and -1 when nothing was hit. Annotations do not count.
  bool pickNearest(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, float& distance);

  std::uint32_t getWidth() const { return mWidth; }
  std::uint32_t getHeight() const { return mHeight; }
  bool areBuffersValid() const { return mBuffersValid; }
  /// How many times the two textures were read back.
  std::uint64_t getReadBackCount() const { return mReadBacks; }

private:
  /// Half-open pixel range [begin, end) of the view.
  struct Span {
    std::int32_t begin = 0;
    std::int32_t end = 0;
  };
  /// [origin, origin + size) clipped to [0, limit); empty for size <= 0.
  static Span Clip(std::int32_t origin, std::int32_t size, std::uint32_t limit);
  const qz::qzCamera* camera() const;
  /// World point of buffer pixel (column, row), rows from the bottom.
  Wm4::Vector3<float> unprojectBuffer(const qz::qzCamera& camera, std::int32_t column, std::int32_t row) const;
  /// World point of the software engine's pixel (px, py) at view depth d.
  static Wm4::Vector3<float> UnprojectSoftware(const qz::qzCamera& camera, std::int32_t px, std::int32_t py, float d,
                                               std::int32_t width, std::int32_t height);
  void pickAreaSoftware(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                        std::vector<PickResult>& results);
  bool pickNearestSoftware(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, float& distance);

  std::vector<std::uint8_t> mIdBuffer;
  std::vector<float> mDepthBuffer;
  qz::qzEngineInterface* mEngine = nullptr;
  qz::qzSoftwareRendererEngine* mSoftwareEngine = nullptr;
  qz::qzQtAnnotationRenderer* mAnnotationRenderer = nullptr;
  std::uint32_t mWidth = 0;
  std::uint32_t mHeight = 0;
  std::uint32_t mStride = 0;
  bool mBuffersValid = false;
  std::uint64_t mReadBacks = 0;
};

} // namespace kv::client

#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Matrix4.h>
#include <Wm4/Vector3.h>

#include <cstdint>
#include <string>

class QGraphicsItem;
class QGraphicsScene;
class QGraphicsView;
class QPixmap;

namespace qz {

class qzNode;
class qzQtAnnotationRendererPrivate;

/// Shows the annotation model as Qt graphics items in a view's scene (the
/// 3D view's overlay): one group per sub-annotation holding its label, its
/// leader lines and heads and its measure-leader lines, all hidden until the
/// per-frame placement (updateController, run as an engine controller of
/// priority 1001) projects, scales and shows them. The renderer owns every
/// item it makes; the view and its scene must outlive it. The leader heads
/// come from "resources/textures/annotation_leader_shape.png" in the
/// program's folder unless SetLeaderAtlasPathUtf8 names another file (none
/// without the file). GUI thread only.
class QZGLVIEW_EXPORT qzQtAnnotationRenderer : public qzGenericControllerInterface,
                                               public qzAnnotationRendererInterface {
public:
  enum ProjectionResult { PROJECTION_REJECTED = 0, PROJECTION_CLAMPED = 1, PROJECTION_DONE = 2 };
  enum ProjectionPolicy { CLAMP_ALL = 0, CLAMP_IN_FRONT = 1, CLAMP_NONE = 2 };
  /// The item data key under which every item carries its tree's annotation id.
  static constexpr int kAnnotationIdKey = 1025;

  qzQtAnnotationRenderer(QGraphicsView* view, qzPointer<qzNode> annotationRoot, float z);
  ~qzQtAnnotationRenderer() override;
  qzQtAnnotationRenderer(const qzQtAnnotationRenderer&) = delete;
  qzQtAnnotationRenderer& operator=(const qzQtAnnotationRenderer&) = delete;

  /// The leader-head picture that renderers made from now on read; empty
  /// (the default) means "resources/textures/annotation_leader_shape.png"
  /// in the program's folder. GUI thread.
  static void SetLeaderAtlasPathUtf8(const std::string& path);

  /// The parent of every shown group; owned by the renderer.
  QGraphicsItem* getRootItem() const;

  /// The raster's pixmap, counted: each call takes a reference that
  /// releasePixmap gives back; the last release drops it from the cache.
  void getPixmap(const std::string& rasterName, QPixmap& out);
  void releasePixmap(const std::string& rasterName);

  /// The annotation under the viewport pixel (topmost first): its id and the
  /// world anchor of its root annotation. False over an empty place.
  bool pickAnnotationAt(int x, int y, std::uint32_t& id, Wm4::Vector3<float>& anchor);

  /// Viewport pixels (y down) and clip w of a world point under the
  /// view-projection matrix (row vectors); see the policies' meaning at the
  /// definition.
  static ProjectionResult ProjectPointToScreen(const Wm4::Vector3<float>& point,
                                               const Wm4::Matrix4<float>& viewProjection, int width, int height,
                                               ProjectionPolicy policy, Wm4::Vector3<float>& out);

  void updateController(qzGenericRenderingContext* context) override;
  void clearController() override;

protected:
  std::uint32_t createSubClassData(const ViewInstance& instance) override;
  bool updateSubClassDataPositions(std::uint32_t index, const ViewInstance& instance) override;
  void releaseSubClassData(std::uint32_t index) override;

private:
  friend class qzQtAnnotationRendererPrivate;

  qzQtAnnotationRendererPrivate* mPrivate;
  QGraphicsScene* mScene;
  QGraphicsView* mView;
};

} // namespace qz

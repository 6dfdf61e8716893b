#pragma once

#include <LumerisPlugin/CutPlaneEnvironment.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetIds.h>
#include <Wm4/Matrix3.h>
#include <Wm4/Vector3.h>
#include <qzSceneGraph/qzPointer.h>

#include <QMatrix4x4>
#include <QObject>
#include <QPointer>

class QGraphicsLineItem;

namespace kal {
class qzDMIApplication;
}

namespace qz {
class qzCamera;
class qzCutPlane;
class qzNode;
} // namespace qz

namespace kv::client {

class CutPlaneGraphicsElement;
class CutPlaneModel;

/// Binds one cut-plane model to one cut plane of the display's scene and to
/// its in-view handle with two guide lines. The plane's frame (normal, two
/// in-plane axes, centre) lives in a node under the scene root, the working
/// copy while the handle is dragged; drags are written back to the model.
///
/// When the display had no free cut plane at construction (it hands out
/// sixteen), the object has no plane, handle or lines and does nothing.
/// Owned by the `CutPlaneManager`; owns its node, handle and lines; the
/// application is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT CutPlaneObject : public QObject {
  Q_OBJECT

public:
  CutPlaneObject(kal::qzDMIApplication* application, const CutPlaneEnvironment& environment,
                 QObject* parent = nullptr);
  ~CutPlaneObject() override;

  const CutPlaneEnvironment& getEnvironment() const { return mEnvironment; }
  kal::qzDMIApplication* getApplication() const { return mApplication; }

  /// Binds the model of that id (empty: unbound) and refreshes.
  void setContentId(const kv::asset::tContentId& id);
  const kv::asset::tContentId& getContentId() const { return mContentId; }
  /// False for an object beyond the display's cut planes.
  bool hasCutPlane() const { return mCutPlane.get() != nullptr; }
  qz::qzCutPlane* getCutPlane() const { return mCutPlane.get(); }
  qz::qzNode* getNode() const { return mNode.get(); }
  CutPlaneGraphicsElement* getHandle() const { return mHandle; }
  QGraphicsLineItem* getSolidGuideLine() const { return mSolidLine; }
  QGraphicsLineItem* getDashedGuideLine() const { return mDashedLine; }

  /// While linked the handle is hidden and the plane not drawn.
  void setLinkedToCamera(bool linked);
  bool isLinkedToCamera() const { return mLinkedToCamera; }

  /// A drag step: the node's centre or rotation, written to the model
  /// without an undo step.
  void setTranslation(const Wm4::Vector3<float>& translation);
  void setRotation(const Wm4::Matrix3<float>& rotation);
  /// Writes the node's frame into the model: with `previous`, as one
  /// undoable "transformation" update from it; without, directly.
  void commitTransformation(const QMatrix4x4* previous = nullptr);
  /// The bound model's transformation; `out` unchanged without a model.
  void getModelTransformation(QMatrix4x4& out) const;

  /// Per frame: the handle's square (95 pixels at the centre's depth) for
  /// that camera and viewport height, and the guide lines of a drag.
  void updateHandle(const qz::qzCamera& camera, int viewportHeight);
  void updateGuideLines(const Wm4::Matrix3<float>& rotation);

public slots:
  /// Pushes the model into the scene plane and the handle.
  void updateCutPlaneObject();

private:
  CutPlaneModel* findModel() const;
  void writeNodeFrame(const Wm4::Matrix3<float>& rotation, const Wm4::Vector3<float>& translation);

  kal::qzDMIApplication* mApplication;
  CutPlaneEnvironment mEnvironment;
  qz::qzPointer<qz::qzNode> mNode;
  qz::qzPointer<qz::qzCutPlane> mCutPlane;
  CutPlaneGraphicsElement* mHandle = nullptr;
  kv::asset::tContentId mContentId;
  /// The model whose signals are connected.
  QPointer<CutPlaneModel> mModel;
  bool mLinkedToCamera = false;
  QGraphicsLineItem* mSolidLine = nullptr;
  QGraphicsLineItem* mDashedLine = nullptr;
};

} // namespace kv::client

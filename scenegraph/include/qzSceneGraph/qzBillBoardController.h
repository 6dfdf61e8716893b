#pragma once

#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <Wm4/Vector3.h>

#include <vector>

namespace qz {

class qzCameraNode;
class qzEngineInterface;

/// Turns the controlled spatial toward a camera node by rewriting the
/// rotation of its local transformation: freely (the third column toward
/// the camera, the second the camera's up made orthogonal), or about a
/// blocked axis that stays the second column. In the blocked mode the
/// third column is axis x right and points away from the camera, so the
/// matrix has determinant -1, as stored scenes expect.
///
/// The axis blocks when its squared length is at least 1e-6; it is used as
/// given, not normalised. The camera node is not counted.
///
/// Record after qzController's part: the camera node's key, the blocked
/// flag (1 byte), the axis (3 floats): 21 bytes.
class QZSCENEGRAPH_EXPORT qzBillBoardController : public qzController {
public:
  static const qzRtti TYPE;

  explicit qzBillBoardController(qzCameraNode* cameraNode = nullptr,
                                 const Wm4::Vector3<float>& blockAxe = Wm4::Vector3<float>::ZERO);
  ~qzBillBoardController() override;
  const qzRtti& GetType() const override;

  /// True when applied, also when there is nothing to turn (no camera
  /// node, or the controlled object is not a spatial).
  bool Update(double applicationTime) override;

  void setBlockAxe(const Wm4::Vector3<float>& axis);
  const Wm4::Vector3<float>& blockAxe() const { return mBlockAxe; }
  bool isBlockAxeEnabled() const { return mBlockAxeEnabled; }
  void setCameraNode(qzCameraNode* cameraNode) { mCameraNode = cameraNode; }
  qzCameraNode* cameraNode() const { return mCameraNode; }

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The controller part only: no camera node, a zero axis.
  bool Clone(qzRttiInterface*& target) const override;
  /// The controller parts only.
  bool Equals(const qzRttiInterface* other) const override;
  qzObject* GetObjectByName(const std::string& name) override;
  void GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) override;
  qzObject* GetObjectByID(std::uint64_t id) override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  qzCameraNode* mCameraNode;
  bool mBlockAxeEnabled = false;
  Wm4::Vector3<float> mBlockAxe;
};

/// The engine controller that keeps the scene's billboards turned: it
/// lists every billboard controller of the engine's scene (again whenever
/// the scene is flagged changed, 0x40 or 0x100) and, each frame, updates
/// those whose camera node moved (flags 0x04 or 0x80). The list holds plain
/// pointers. GUI thread.
class QZSCENEGRAPH_EXPORT qzBillBoardManager : public qzGenericControllerInterface {
public:
  explicit qzBillBoardManager(qzEngineInterface* engine);
  qzBillBoardManager(const qzBillBoardManager&) = default;
  qzBillBoardManager& operator=(const qzBillBoardManager&) = default;
  ~qzBillBoardManager() override;

  /// Lists the scene's billboard controllers depth-first, parent before
  /// children; without a scene the list is only emptied.
  void updateBillBoardObjects();
  void updateController(qzGenericRenderingContext* context) override;
  void clearController() override;

  qzEngineInterface* getEngine() const { return mEngine; }
  const std::vector<qzBillBoardController*>& getBillBoards() const { return mBillBoards; }

private:
  std::vector<qzBillBoardController*> mBillBoards;
  qzEngineInterface* mEngine;
};

} // namespace qz

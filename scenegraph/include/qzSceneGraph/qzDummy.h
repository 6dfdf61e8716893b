#pragma once

#include <qzSceneGraph/qzControllerList.h>
#include <qzSceneGraph/qzSpatial.h>

#include <string>

namespace qz {

/// A named spatial with controllers and nothing to draw. Its world bound is
/// whatever its owner writes into it (editWorldBound): its own bound update
/// does nothing, so it reserves room in its parent's bound for content drawn
/// elsewhere. Stores nothing beyond the spatial's record. Used by the thread
/// that owns the scene.
class QZSCENEGRAPH_EXPORT qzDummy : public qzSpatial {
public:
  static const qzRtti TYPE;

  qzDummy();
  ~qzDummy() override;
  const qzRtti& GetType() const override;

  bool PostLink() override { return true; }
  bool Equals(const qzRttiInterface* other) const override;
  bool Clone(qzRttiInterface*& target) const override;

  int GetControllerQuantity() const override;
  qzController* GetController(int index) const override;
  void SetControllerQuantity(int quantity) override;
  bool SetController(int index, qzController* controller) override;
  bool AttachController(qzController* controller) override;
  bool DetachController(qzController* controller) override;
  void DetachAllControllers() override;
  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }

  void GetVisibleSet(qzCuller&, bool, bool) override {}
  /// Adds SF_WORLD_DATA and answers the dirty flags.
  std::uint32_t setDirtyDown(bool down) override;
  void UpdateWorldBound() override {}

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  std::string mName;
  qzControllerList mControllers;
};

} // namespace qz

#pragma once

#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <memory>
#include <string>
#include <vector>

namespace qz {

class qzController;

/// The controllers attached to one object: counted references kept in order,
/// the list itself created on first use (an object without controllers costs
/// one pointer). Attaching binds the controller to the owner (SetObject),
/// detaching unbinds it. Used by the thread that owns the scene.
class QZSCENEGRAPH_EXPORT qzControllerList {
public:
  qzControllerList();
  qzControllerList(const qzControllerList&) = delete;
  qzControllerList& operator=(const qzControllerList&) = delete;
  /// Detaches every controller.
  ~qzControllerList();

  /// 0 before the list exists.
  int quantity() const;
  /// Null without a list or for an index outside 0 .. quantity - 1.
  qzController* get(int index) const;
  /// Creates the list for a count above 0 (a count of 0 before the list
  /// exists leaves none); shrinking releases the removed entries, growing
  /// appends null entries.
  void setQuantity(int quantity);
  /// False without a list or for an index out of range.
  bool set(int index, qzController* controller);
  /// False for null; true without change when already attached.
  bool attach(qzController* controller, qzObject* owner);
  /// False when not attached; later entries keep their order.
  bool detach(qzController* controller);
  void detachAll();

private:
  std::unique_ptr<std::vector<qzPointer<qzController>>> mList;
};

/// An object class that keeps its own name and a controller list (the render
/// states): the name and controller slots of qzObject answered from them.
template <class Base> class qzObjectWithControllerList : public Base {
public:
  int GetControllerQuantity() const override { return mControllers.quantity(); }
  qzController* GetController(int index) const override { return mControllers.get(index); }
  void SetControllerQuantity(int quantity) override { mControllers.setQuantity(quantity); }
  bool SetController(int index, qzController* controller) override { return mControllers.set(index, controller); }
  bool AttachController(qzController* controller) override { return mControllers.attach(controller, this); }
  bool DetachController(qzController* controller) override { return mControllers.detach(controller); }
  void DetachAllControllers() override { mControllers.detachAll(); }
  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }

protected:
  using Base::Base;

private:
  std::string mName;
  qzControllerList mControllers;
};

} // namespace qz

#pragma once

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzStreamVersion.h>

#include <string>
#include <vector>

namespace qz {

/// One key array field of a key-frame controller, seen without its element
/// type: its run-time type (what a stream link must resolve to) and a way to
/// read and replace the held array.
struct QZSCENEGRAPH_EXPORT qzKeyArraySlot {
  template <class A> static qzKeyArraySlot of(qzPointer<A>& field) {
    return {&A::TYPE, &field, [](void* f) -> qzObject* { return static_cast<qzPointer<A>*>(f)->get(); },
            [](void* f, qzObject* array) { *static_cast<qzPointer<A>*>(f) = static_cast<A*>(array); }};
  }
  qzObject* get() const { return mGet(mField); }
  void set(qzObject* array) const { mSet(mField, array); }

  const qzRtti* mType;
  void* mField;
  qzObject* (*mGet)(void*);
  void (*mSet)(void*, qzObject*);
};

/// The key lookup of every key-frame channel. Given ascending key times and
/// the channel's cursor (the key found last, so that playback in either
/// direction costs a step or two): before the first key, key 0 with t = 0;
/// after the last, the last key with t = 0; otherwise the two keys around
/// the time and t in [0, 1) between them. A cursor outside the keys starts
/// from the nearest end; with no key, 0 everywhere.
QZSCENEGRAPH_EXPORT void qzGetKeyInfo(float time, int quantity, const float* times, int& lastIndex,
                                      float& normalisedTime, int& i0, int& i1);

namespace impl {
QZSCENEGRAPH_EXPORT void loadKeyArrayLinks(qzBaseStream& stream, qzLink* link, std::size_t count);
QZSCENEGRAPH_EXPORT void saveKeyArrayLinks(qzBaseStream& stream, const std::vector<qzKeyArraySlot>& slots);
QZSCENEGRAPH_EXPORT void linkKeyArrays(qzBaseStream& stream, qzLink* link, const std::vector<qzKeyArraySlot>& slots);
QZSCENEGRAPH_EXPORT void registerKeyArrays(qzBaseStream& stream, const std::vector<qzKeyArraySlot>& slots);
QZSCENEGRAPH_EXPORT void shareKeyArrays(const std::vector<qzKeyArraySlot>& from, const std::vector<qzKeyArraySlot>& to);
QZSCENEGRAPH_EXPORT qzObject* keyArrayByName(const std::vector<qzKeyArraySlot>& slots, const std::string& name);
QZSCENEGRAPH_EXPORT qzObject* keyArrayByID(const std::vector<qzKeyArraySlot>& slots, std::uint64_t id);
QZSCENEGRAPH_EXPORT void keyArraysByName(const std::vector<qzKeyArraySlot>& slots, const std::string& name,
                                         std::vector<qzObject*>& objects);
} // namespace impl

/// What the key-frame controllers share: their key arrays are separate
/// stream objects written as links after the controller's record, 8 bytes
/// each, in the order of `keyArraySlots` (which may leave arrays out for an
/// older stream version). Links that resolve to something other than the
/// expected array type are dropped. Clones share the arrays (one reference
/// more each); keys are not compared.
///
/// The run-time type records of the derived classes name qzController as
/// their base: this template only supplies code.
template <class Derived> class qzKeyArrayController : public qzController {
public:
  void Load(qzBaseStream& stream, qzLink* link) override {
    qzController::Load(stream, link);
    impl::loadKeyArrayLinks(stream, link, slots(stream.GetVersion()).size());
  }
  void Link(qzBaseStream& stream, qzLink* link) override {
    qzController::Link(stream, link);
    impl::linkKeyArrays(stream, link, slots(stream.GetVersion()));
  }
  bool Register(qzBaseStream& stream) const override {
    if (!qzController::Register(stream)) return false;
    impl::registerKeyArrays(stream, slots(stream.GetVersion()));
    return true;
  }
  void Save(qzBaseStream& stream) const override {
    qzController::Save(stream);
    impl::saveKeyArrayLinks(stream, slots(stream.GetVersion()));
  }
  int GetDiskUsed(const qzBaseStream& stream) const override {
    return qzController::GetDiskUsed(stream) + 8 * int(slots(stream.GetVersion()).size());
  }
  bool Clone(qzRttiInterface*& target) const override {
    if (target && !target->IsDerived(Derived::TYPE)) return false;
    if (!target) target = new Derived();
    impl::shareKeyArrays(slots(), static_cast<Derived*>(target)->slots());
    return qzController::Clone(target);
  }
  bool Equals(const qzRttiInterface* other) const override {
    return other && other->IsDerived(Derived::TYPE) && qzController::Equals(other);
  }
  qzObject* GetObjectByName(const std::string& name) override {
    if (qzObject* found = qzObject::GetObjectByName(name)) return found;
    return impl::keyArrayByName(slots(), name);
  }
  void GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) override {
    qzObject::GetAllObjectsByName(name, objects);
    impl::keyArraysByName(slots(), name, objects);
  }
  qzObject* GetObjectByID(std::uint64_t id) override {
    if (qzObject* found = qzObject::GetObjectByID(id)) return found;
    return impl::keyArrayByID(slots(), id);
  }

  static qzRttiInterface* Factory(qzBaseStream& stream) {
    auto* controller = new Derived();
    controller->Load(stream, new qzLink(controller));
    return controller;
  }
  static void RegisterFactory() { RegisterFactoryFunction(Derived::TYPE.GetName(), &Factory); }
  static void UnRegisterFactory() { UnregisterFactoryFunction(Derived::TYPE.GetName()); }

protected:
  qzKeyArrayController() = default;

private:
  std::vector<qzKeyArraySlot> slots(const qzStreamVersion& version = qzStreamVersion::Output()) const {
    std::vector<qzKeyArraySlot> list;
    const_cast<Derived&>(static_cast<const Derived&>(*this)).keyArraySlots(list, version);
    return list;
  }
};

} // namespace qz

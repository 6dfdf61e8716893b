#pragma once

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzGlobalState.h>
#include <qzSceneGraph/qzLink.h>

#include <cstdint>
#include <tuple>
#include <type_traits>

namespace qz {

/// The persistence, copy and comparison shared by the fixed-function states
/// (alpha, cull, polygon offset, stencil, wireframe, depth). Each state lists
/// its fields twice: `streamedFields`, in record order, and `allFields`,
/// which adds what is compared and cloned but not stored. Bools take one
/// byte, enumerations, 32-bit integers and floats four, little-endian, after
/// the object base. Floats compare exactly, so a NaN makes states unequal.
///
/// Nothing draws with these states and spatials do not keep them; they live
/// in stored object streams, which must load, save and round-trip them.
template <class Derived> class qzRenderState : public qzObjectWithoutControllers<qzGlobalState> {
public:
  void Load(qzBaseStream& stream, qzLink* link) override {
    qzObject::Load(stream, link);
    std::apply([&stream](auto&... field) { (readField(stream, field), ...); }, Derived::streamedFields(self()));
  }
  bool PostLink() override { return true; }
  void Save(qzBaseStream& stream) const override {
    qzObject::Save(stream);
    std::apply([&stream](const auto&... field) { (writeField(stream, field), ...); },
               Derived::streamedFields(self()));
  }
  int GetDiskUsed(const qzBaseStream& stream) const override {
    return qzObject::GetDiskUsed(stream) +
           std::apply([](const auto&... field) { return (fieldBytes(field) + ... + 0); },
                      Derived::streamedFields(self()));
  }
  /// A target of another kind fails and is left alone; a null one gets a
  /// new default state.
  bool Clone(qzRttiInterface*& target) const override {
    if (target && !target->IsDerived(Derived::TYPE)) return false;
    if (!target) target = new Derived();
    if (!qzObject::Clone(target)) return false;
    Derived::allFields(static_cast<Derived&>(*target)) = Derived::allFields(self());
    return true;
  }
  bool Equals(const qzRttiInterface* other) const override {
    if (!other || !other->IsDerived(Derived::TYPE) || !qzObject::Equals(other)) return false;
    return Derived::allFields(self()) == Derived::allFields(static_cast<const Derived&>(*other));
  }

  static qzRttiInterface* Factory(qzBaseStream& stream) {
    auto* state = new Derived();
    state->Load(stream, new qzLink(state));
    return state;
  }
  static void RegisterFactory() { RegisterFactoryFunction(Derived::TYPE.GetName(), &Factory); }
  static void UnRegisterFactory() { UnregisterFactoryFunction(Derived::TYPE.GetName()); }

protected:
  qzRenderState() = default;

private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
  Derived& self() { return static_cast<Derived&>(*this); }

  template <class T> static int fieldBytes(const T&) { return std::is_same_v<T, bool> ? 1 : 4; }
  template <class T> static void writeField(qzBaseStream& stream, const T& value) {
    if constexpr (std::is_enum_v<T>)
      stream.Write(std::int32_t(value));
    else
      stream.Write(value);
  }
  template <class T> static void readField(qzBaseStream& stream, T& value) {
    if constexpr (std::is_enum_v<T>) {
      std::int32_t raw = 0;
      stream.Read(raw);
      value = T(raw);
    } else {
      stream.Read(value);
    }
  }
};

} // namespace qz

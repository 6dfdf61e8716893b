/*
 * Defines six render states as plain records of public fields, with their persistence, copying,
 * comparison and creation supplied by one template base. Each state passes itself to
 * `qzRenderState` as `Derived`; the base casts itself back to that type and asks it for a tuple of
 * references to its fields. Loading, saving and sizing walk the streamed tuple, while cloning and
 * comparing use the full one, so a field added to a list is picked up by the matching operations
 * without further code. A stored object comes back through `Factory`, which builds a default state
 * and then loads over it.
 */
#pragma once

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzGlobalState.h>
#include <qzSceneGraph/qzLink.h>

#include <Wm4/ColorRGBA.h>

#include <cstdint>
#include <string>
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
    // The comma fold runs left to right, so the fields are read in tuple order. That order is the
    // record layout: moving an entry in `streamedFields` makes existing streams load into the
    // wrong fields.
    std::apply([&stream](auto&... field) { (readField(stream, field), ...); }, Derived::streamedFields(self()));
  }
  bool PostLink() override { return true; }
  void Save(qzBaseStream& stream) const override {
    qzObject::Save(stream);
    std::apply([&stream](const auto&... field) { (writeField(stream, field), ...); },
               Derived::streamedFields(self()));
  }
  // Must agree with what `Save` writes. For qzAlphaState the fields add 1 + 4 + 4 + 1 + 4 + 4 = 18
  // bytes to the object base's size; the trailing 0 lets an empty list compile.
  int GetDiskUsed(const qzBaseStream& stream) const override {
    return qzObject::GetDiskUsed(stream) +
           std::apply([](const auto&... field) { return (fieldBytes(field) + ... + 0); },
                      Derived::streamedFields(self()));
  }
  /// A target of another kind fails and is left alone; a null one gets a
  /// new default state.
  bool Clone(qzRttiInterface*& target) const override {
    // This check comes first because the `static_cast` further down is valid only for a target of
    // this state's type.
    if (target && !target->IsDerived(Derived::TYPE)) return false;
    if (!target) target = new Derived();
    if (!qzObject::Clone(target)) return false;
    // Both sides are tuples of references, so the assignment writes through into the target's own
    // members.
    Derived::allFields(static_cast<Derived&>(*target)) = Derived::allFields(self());
    return true;
  }
  bool Equals(const qzRttiInterface* other) const override {
    // The kind is settled before the cast in the next statement; the base comparison covers what
    // the field tuples leave out.
    if (!other || !other->IsDerived(Derived::TYPE) || !qzObject::Equals(other)) return false;
    return Derived::allFields(self()) == Derived::allFields(static_cast<const Derived&>(*other));
  }

  static qzRttiInterface* Factory(qzBaseStream& stream) {
    auto* state = new Derived();
    // The object is fully constructed before loading, so a field outside the record keeps its
    // default initializer.
    state->Load(stream, new qzLink(state));
    return state;
  }
  static void RegisterFactory() { RegisterFactoryFunction(Derived::TYPE.GetName(), &Factory); }
  static void UnRegisterFactory() { UnregisterFactoryFunction(Derived::TYPE.GetName()); }

protected:
  qzRenderState() = default;

private:
  // Valid only because each state names itself as the template argument; passing another class
  // would make the cast undefined.
  const Derived& self() const { return static_cast<const Derived&>(*this); }
  Derived& self() { return static_cast<Derived&>(*this); }

  // Anything but a bool counts as four bytes, so a string, double or 64-bit field can't join
  // `streamedFields` without a new case here.
  template <class T> static int fieldBytes(const T&) { return std::is_same_v<T, bool> ? 1 : 4; }
  template <class T> static void writeField(qzBaseStream& stream, const T& value) {
    if constexpr (std::is_enum_v<T>)
      stream.Write(std::int32_t(value));
    else
      stream.Write(value);
  }
  template <class T> static void readField(qzBaseStream& stream, T& value) {
    if constexpr (std::is_enum_v<T>) {
      // An enumeration can't bind to an integer reference, so the number is read into a temporary
      // and converted.
      std::int32_t raw = 0;
      stream.Read(raw);
      value = T(raw);
    } else {
      stream.Read(value);
    }
  }
};

/// Blending and alpha test. The constant colour is compared and cloned but
/// not stored: a loaded state has (0, 0, 0, 0).
class QZSCENEGRAPH_EXPORT qzAlphaState : public qzRenderState<qzAlphaState> {
public:
  // The numeric values are what streams hold, so inserting or reordering enumerators changes the
  // meaning of stored records.
  enum SrcBlendMode : std::int32_t {
    SBF_ZERO,
    SBF_ONE,
    SBF_DST_COLOR,
    SBF_ONE_MINUS_DST_COLOR,
    SBF_SRC_ALPHA,
    SBF_ONE_MINUS_SRC_ALPHA,
    SBF_DST_ALPHA,
    SBF_ONE_MINUS_DST_ALPHA,
    SBF_SRC_ALPHA_SATURATE,
    SBF_CONSTANT_COLOR,
    SBF_ONE_MINUS_CONSTANT_COLOR,
    SBF_CONSTANT_ALPHA,
    SBF_ONE_MINUS_CONSTANT_ALPHA
  };
  // Not interchangeable with the source modes: `DBF_CONSTANT_COLOR` is 8 where
  // `SBF_CONSTANT_COLOR` is 9, because only the source list has the saturate mode.
  enum DstBlendMode : std::int32_t {
    DBF_ZERO,
    DBF_ONE,
    DBF_SRC_COLOR,
    DBF_ONE_MINUS_SRC_COLOR,
    DBF_SRC_ALPHA,
    DBF_ONE_MINUS_SRC_ALPHA,
    DBF_DST_ALPHA,
    DBF_ONE_MINUS_DST_ALPHA,
    DBF_CONSTANT_COLOR,
    DBF_ONE_MINUS_CONSTANT_COLOR,
    DBF_CONSTANT_ALPHA,
    DBF_ONE_MINUS_CONSTANT_ALPHA
  };
  enum TestMode : std::int32_t { TF_NEVER, TF_LESS, TF_EQUAL, TF_LEQUAL, TF_GREATER, TF_NOTEQUAL, TF_GEQUAL, TF_ALWAYS };

  static const qzRtti TYPE;
  // The three array sizes equal the enumerator counts above (13, 12 and 8); a new mode needs its
  // array enlarged too.
  static const char* const ms_aacSrcBlend[13];
  static const char* const ms_aacDstBlend[12];
  static const char* const ms_aacTestMode[8];

  qzAlphaState() = default;
  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return ALPHA; }

  bool mBlendEnabled = false;
  SrcBlendMode mSrcBlend = SBF_SRC_ALPHA;
  DstBlendMode mDstBlend = DBF_ONE_MINUS_SRC_ALPHA;
  bool mTestEnabled = false;
  TestMode mTestMode = TF_ALWAYS;
  float mReference = 0.0f;
  Wm4::ColorRGBA mConstantColor{0.0f, 0.0f, 0.0f, 0.0f};

  // `Self` deduces as const or non-const, so one list serves both reading and writing. The
  // references are valid only as long as `s` is.
  template <class Self> static auto streamedFields(Self& s) {
    return std::tie(s.mBlendEnabled, s.mSrcBlend, s.mDstBlend, s.mTestEnabled, s.mTestMode, s.mReference);
  }
  template <class Self> static auto allFields(Self& s) {
    // Two states differing only in the constant colour are unequal yet write the same field bytes,
    // so a non-zero colour does not survive a save and load.
    return std::tuple_cat(streamedFields(s), std::tie(s.mConstantColor));
  }
};

class QZSCENEGRAPH_EXPORT qzCullState : public qzRenderState<qzCullState> {
public:
  enum FrontMode : std::int32_t { FT_CCW, FT_CW };
  enum CullMode : std::int32_t { CT_FRONT, CT_BACK };

  static const qzRtti TYPE;
  static const char* const ms_aacFrontMode[2];
  static const char* const ms_aacCullMode[2];

  qzCullState() = default;
  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return CULL; }

  // On by default, as in the depth state; the other states start disabled.
  bool mEnabled = true;
  FrontMode mFrontMode = FT_CCW;
  CullMode mCullMode = CT_BACK;

  template <class Self> static auto streamedFields(Self& s) { return std::tie(s.mEnabled, s.mFrontMode, s.mCullMode); }
  template <class Self> static auto allFields(Self& s) { return streamedFields(s); }
};

class QZSCENEGRAPH_EXPORT qzPolygonOffsetState : public qzRenderState<qzPolygonOffsetState> {
public:
  static const qzRtti TYPE;

  qzPolygonOffsetState() = default;
  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return POLYGONOFFSET; }

  bool mFillEnabled = false;
  bool mLineEnabled = false;
  bool mPointEnabled = false;
  float mScale = 0.0f;
  float mBias = 0.0f;

  template <class Self> static auto streamedFields(Self& s) {
    // The three flags are stored as consecutive bytes without padding, followed by the two floats:
    // 11 bytes.
    return std::tie(s.mFillEnabled, s.mLineEnabled, s.mPointEnabled, s.mScale, s.mBias);
  }
  template <class Self> static auto allFields(Self& s) { return streamedFields(s); }
};

class QZSCENEGRAPH_EXPORT qzStencilState : public qzRenderState<qzStencilState> {
public:
  enum CompareMode : std::int32_t { CF_NEVER, CF_LESS, CF_EQUAL, CF_LEQUAL, CF_GREATER, CF_NOTEQUAL, CF_GEQUAL, CF_ALWAYS };
  enum OperationType : std::int32_t { OT_KEEP, OT_ZERO, OT_REPLACE, OT_INCREMENT, OT_DECREMENT, OT_INVERT };

  static const qzRtti TYPE;
  static const char* const ms_aacCompare[8];
  static const char* const ms_aacOperation[6];

  qzStencilState() = default;
  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return STENCIL; }

  bool mEnabled = false;
  CompareMode mCompare = CF_NEVER;
  std::uint32_t mReference = 0;
  // Both masks start with all 32 bits set.
  std::uint32_t mMask = 0xFFFFFFFFu;
  std::uint32_t mWriteMask = 0xFFFFFFFFu;
  OperationType mOnFail = OT_KEEP;
  OperationType mOnZFail = OT_KEEP;
  OperationType mOnZPass = OT_KEEP;

  template <class Self> static auto streamedFields(Self& s) {
    // One flag and seven four-byte values: 29 bytes.
    return std::tie(s.mEnabled, s.mCompare, s.mReference, s.mMask, s.mWriteMask, s.mOnFail, s.mOnZFail, s.mOnZPass);
  }
  template <class Self> static auto allFields(Self& s) { return streamedFields(s); }
};

class QZSCENEGRAPH_EXPORT qzWireframeState : public qzRenderState<qzWireframeState> {
public:
  static const qzRtti TYPE;

  qzWireframeState() = default;
  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return WIREFRAME; }

  bool mEnabled = false;

  // A single field still needs the tuple, since the base unpacks it with `std::apply`.
  template <class Self> static auto streamedFields(Self& s) { return std::tie(s.mEnabled); }
  template <class Self> static auto allFields(Self& s) { return streamedFields(s); }
};

/// Depth buffering. The only state with a name of its own: it travels in
/// the object base's record and takes part in the comparison.
class QZSCENEGRAPH_EXPORT qzZBufferState : public qzRenderState<qzZBufferState> {
public:
  enum CompareMode : std::int32_t { CF_NEVER, CF_LESS, CF_EQUAL, CF_LEQUAL, CF_GREATER, CF_NOTEQUAL, CF_GEQUAL, CF_ALWAYS };

  static const qzRtti TYPE;
  static const char* const ms_aacCompareMode[8];

  qzZBufferState() = default;
  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return ZBUFFER; }
  void SetName(const std::string& name) override {
    // `GetName` returns a reference to `mName`, so a caller may pass the state's own string back;
    // that case does nothing.
    if (&name != &mName) mName = name;
  }
  const std::string& GetName() const override { return mName; }

  bool mEnabled = true;
  bool mWritable = true;
  CompareMode mCompareMode = CF_LEQUAL;
  std::string mName;

  // `mName` stays out of this list, which yields 1 + 1 + 4 = 6 bytes; adding it would store the
  // name a second time.
  template <class Self> static auto streamedFields(Self& s) { return std::tie(s.mEnabled, s.mWritable, s.mCompareMode); }
  template <class Self> static auto allFields(Self& s) { return streamedFields(s); }
};

} // namespace qz

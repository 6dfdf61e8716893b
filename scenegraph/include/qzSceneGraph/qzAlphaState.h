/*
 * Keeps blend and alpha-test settings as public fields and exposes them as tuples of references.
 * allFields builds on streamedFields, so a field added to the latter appears in both.
 */
#pragma once

#include <qzSceneGraph/qzRenderState.h>

#include <Wm4/ColorRGBA.h>

#include <cstdint>
#include <tuple>

namespace qz {

/// Blending and alpha test. The constant colour is compared and cloned but
/// not stored: a loaded state has (0, 0, 0, 0).
class QZSCENEGRAPH_EXPORT qzAlphaState : public qzRenderState<qzAlphaState> {
public:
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
  // Not interchangeable with SrcBlendMode: without a saturate entry, DBF_CONSTANT_COLOR is 8 while
  // SBF_CONSTANT_COLOR is 9.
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
  // The three array sizes equal the enumerator counts (13, 12, 8) and must change with them.
  static const char* const ms_aacSrcBlend[13];
  static const char* const ms_aacDstBlend[12];
  static const char* const ms_aacTestMode[8];

  qzAlphaState() = default;
  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return ALPHA; }

  bool mBlendEnabled = false;
  // With the default factors, a source alpha of 0.25 gives 0.25 source + 0.75 destination.
  SrcBlendMode mSrcBlend = SBF_SRC_ALPHA;
  DstBlendMode mDstBlend = DBF_ONE_MINUS_SRC_ALPHA;
  bool mTestEnabled = false;
  // TF_ALWAYS passes whatever mReference holds, so enabling the test alone rejects nothing.
  TestMode mTestMode = TF_ALWAYS;
  float mReference = 0.0f;
  Wm4::ColorRGBA mConstantColor{0.0f, 0.0f, 0.0f, 0.0f};

  // Self deduces as const or non-const, giving read-only or writable references; s must outlive
  // the tuple.
  template <class Self> static auto streamedFields(Self& s) {
    return std::tie(s.mBlendEnabled, s.mSrcBlend, s.mDstBlend, s.mTestEnabled, s.mTestMode, s.mReference);
  }
  template <class Self> static auto allFields(Self& s) {
    return std::tuple_cat(streamedFields(s), std::tie(s.mConstantColor));
  }
};

} // namespace qz

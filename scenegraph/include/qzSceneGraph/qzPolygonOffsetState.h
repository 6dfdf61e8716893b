/*
 * A render state holding polygon offset switches and factors, off and zero by default, which it
 * exposes as tuples of references.
 */
#pragma once

#include <qzSceneGraph/qzRenderState.h>

#include <cstdint>
#include <tuple>

namespace qz {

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

  // Self deduces as const for a const state, so one list gives read-only or writable references;
  // they must not outlive the state.
  template <class Self> static auto streamedFields(Self& s) {
    return std::tie(s.mFillEnabled, s.mLineEnabled, s.mPointEnabled, s.mScale, s.mBias);
  }
  // No member is left out of the streamed set, so both tuples match.
  template <class Self> static auto allFields(Self& s) { return streamedFields(s); }
};

} // namespace qz

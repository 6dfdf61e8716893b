/*
 * Holds one on/off render flag, off by default, and exposes it through tuples of references.
 */
#pragma once

#include <qzSceneGraph/qzRenderState.h>

#include <cstdint>
#include <tuple>

namespace qz {

class QZSCENEGRAPH_EXPORT qzWireframeState : public qzRenderState<qzWireframeState> {
public:
  static const qzRtti TYPE;

  qzWireframeState() = default;
  const qzRtti& GetType() const override;
  StateType GetStateType() const override { return WIREFRAME; }

  bool mEnabled = false;

  // Self deduces as const or non-const, so one body serves both reading and writing.
  template <class Self> static auto streamedFields(Self& s) { return std::tie(s.mEnabled); }
  template <class Self> static auto allFields(Self& s) { return streamedFields(s); }
};

} // namespace qz

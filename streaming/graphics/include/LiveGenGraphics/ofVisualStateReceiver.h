#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <cstdint>

namespace of {

/// Receives copies of the states for the streaming scheduler (the request
/// client's state list). Called on the GUI thread; the receiver takes its
/// own lock. `wanted` tells whether it asks for a copy whatever changed.
class LIVEGENGRAPHICS_EXPORT ofVisualStateReceiver {
public:
  virtual ~ofVisualStateReceiver();
  virtual bool wantsStateCopy() const = 0;
  /// Copies the bytes when its buffer has the same padded size; true when
  /// it copied.
  virtual bool copyStates(const std::uint8_t* states, std::uint64_t paddedSize) = 0;
};

} // namespace of

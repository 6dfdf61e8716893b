#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

namespace sr {

/// How the stages compute reciprocals and reciprocal square roots: with the
/// processor's estimates (relative error at most 1.5 x 2^-12, refined by a
/// Newton step where the algorithms ask for one; the default) or exactly.
/// The estimates differ between processor makers, so tests and reference
/// images use the exact mode, which gives the same bits everywhere.
///
/// A process-wide setting read by each stage when it starts a frame; change
/// it between frames, from any thread.
class QZSOFTWARERENDERER_EXPORT srFastMath {
public:
  static void setExactMode(bool exact);
  static bool isExactMode();
};

} // namespace sr

#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qz {

/// How the deferred G-buffer is made: the texture target, the depth format
/// (GL_DEPTH_COMPONENT16/24/32 or GL_DEPTH24_STENCIL8), colour precision
/// (0: 16-bit float, 1: 32-bit float) and channel count (2, 3 or 4), one
/// colour texture per (texture mode, pipeline variable name) entry, and the
/// depth texture's mode and variable. A plain value.
struct GBufferFormat {
  unsigned mTarget = 0x0DE1;           // GL_TEXTURE_2D
  unsigned mDepthFormat = 0x88F0;      // GL_DEPTH24_STENCIL8
  unsigned mColorPrecision = 0;
  unsigned mColorChannelCount = 4;
  std::vector<std::pair<int, std::string>> mColorTargets;
  int mDepthTextureMode = 0;
  std::string mDepthVariableName;
};

} // namespace qz

#version 330 compatibility
// Level 0 of the depth pyramid: each texel keeps the largest depth of the
// source pixels it covers. The texel's place comes from its window
// position, which is exact, rather than from the interpolated coordinate.
uniform sampler2D uDepthMap;
uniform vec2 uViewportSrc;
uniform vec2 uViewportSrcHalfNormalizePixelSize;
uniform vec2 uViewportSrcNormalizePixelSize;
uniform vec2 uViewportDstHalfNormalizePixelSize;
in vec2 texCoord;
out vec4 fragColor;

void main()
{
  vec2 t = gl_FragCoord.xy * (2.0 * uViewportDstHalfNormalizePixelSize);
  vec2 lower = floor((t - uViewportDstHalfNormalizePixelSize) * uViewportSrc) / uViewportSrc;
  vec2 upper = ceil((t + uViewportDstHalfNormalizePixelSize) * uViewportSrc) / uViewportSrc;
  float depth = 0.0;
  for (float y = lower.y + uViewportSrcHalfNormalizePixelSize.y; y < upper.y; y += uViewportSrcNormalizePixelSize.y)
    for (float x = lower.x + uViewportSrcHalfNormalizePixelSize.x; x < upper.x; x += uViewportSrcNormalizePixelSize.x)
      depth = max(depth, texture(uDepthMap, vec2(x, y)).r);
  fragColor = vec4(depth, 0.0, 0.0, 0.0);
}

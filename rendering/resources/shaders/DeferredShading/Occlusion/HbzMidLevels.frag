#version 330 compatibility
// Levels 1 to 6: the largest of the 2 x 2 parent texels under this texel.
uniform sampler2D uParentLevel;
uniform vec2 uParentLevelNormalizedHalfPixelSize;
in vec2 texCoord;
out vec4 fragColor;

void main()
{
  // A texel of this level is two parent texels wide.
  vec2 t = gl_FragCoord.xy * (4.0 * uParentLevelNormalizedHalfPixelSize);
  vec2 h = uParentLevelNormalizedHalfPixelSize;
  float depth = max(max(texture(uParentLevel, t + vec2(-h.x, -h.y)).r, texture(uParentLevel, t + vec2(h.x, -h.y)).r),
                    max(texture(uParentLevel, t + vec2(-h.x, h.y)).r, texture(uParentLevel, t + vec2(h.x, h.y)).r));
  fragColor = vec4(depth, 0.0, 0.0, 0.0);
}

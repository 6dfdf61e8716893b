#version 330 compatibility
// Level 7: every texel holds the largest depth of the whole parent level.
uniform sampler2D uParentLevel;
uniform vec2 uParentLevelNormalizedPixelSize;
uniform vec2 uParentLevelNormalizedHalfPixelSize;
in vec2 texCoord;
out vec4 fragColor;

void main()
{
  float depth = 0.0;
  for (float y = uParentLevelNormalizedHalfPixelSize.y; y < 1.0; y += uParentLevelNormalizedPixelSize.y)
    for (float x = uParentLevelNormalizedHalfPixelSize.x; x < 1.0; x += uParentLevelNormalizedPixelSize.x)
      depth = max(depth, texture(uParentLevel, vec2(x, y)).r);
  fragColor = vec4(depth, 0.0, 0.0, 0.0);
}

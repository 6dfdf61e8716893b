#version 150 compatibility
#include "annotation/annotationCommon.inc"
uniform float uBackgroundAlpha;
#ifdef DRAW_RASTER
uniform sampler2D uRasterSampler;
#endif
in vec2 frameCoord;
flat in vec3 frameColor;
flat in float frameId;
flat in int framePixelType;
// GLSL 1.50 has no output locations: the targets are gl_FragData[i].
#define outColor gl_FragData[0]
#define outId gl_FragData[1]

void main()
{
  vec3 color = frameColor;
#ifdef DRAW_RASTER
  if (all(greaterThanEqual(frameCoord, vec2(0.0))) && all(lessThanEqual(frameCoord, vec2(1.0))))
    color = texture(uRasterSampler, frameCoord).rgb;
#endif
  outColor = vec4(color, uBackgroundAlpha);
  outId = vec4(idToColor(frameId), float(framePixelType) / 255.0);
}

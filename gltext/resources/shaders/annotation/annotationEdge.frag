#version 150 compatibility
// A one-pixel outline on the inner edge of every frame: where a neighbour
// belongs to another annotation and is behind (or the frame is highlighted).
#include "annotation/annotationCommon.inc"
uniform sampler2D uIdBuffer;
uniform sampler2D uDepthBuffer;
uniform vec3 uHighlightColor;
in vec2 texCoord;
// GLSL 1.50 has no output locations: the targets are gl_FragData[i].
#define outColor gl_FragData[0]
#define outId gl_FragData[1]

void main()
{
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  vec4 here = texelFetch(uIdBuffer, pixel, 0);
  if (here.a == 0.0) discard;
  int type = int(here.a * 255.0 + 0.5);
  bool highlighted = (type & PIXEL_TYPE_HIGHLIGHTED) != 0;
  float depth = texelFetch(uDepthBuffer, pixel, 0).r;
  ivec2 size = textureSize(uIdBuffer, 0);
  const ivec2 steps[4] = ivec2[4](ivec2(-1, 0), ivec2(1, 0), ivec2(0, 1), ivec2(0, -1));
  bool edge = false;
  for (int i = 0; i < 4; ++i) {
    ivec2 n = clamp(pixel + steps[i], ivec2(0), size - 1);
    vec4 neighbour = texelFetch(uIdBuffer, n, 0);
    if (all(equal(neighbour.rgb, here.rgb)) && neighbour.a != 0.0) continue;
    if (highlighted || texelFetch(uDepthBuffer, n, 0).r > depth) edge = true;
  }
  if (!edge) discard;
  int flags = type & (PIXEL_TYPE_OVERPRINTED | PIXEL_TYPE_HIGHLIGHTED | PIXEL_TYPE_IGNORE_Z_TEST);
  outColor = vec4(highlighted ? uHighlightColor : vec3(0.0), 1.0);
  outId = vec4(here.rgb, float(PIXEL_TYPE_EDGE + flags) / 255.0);
}

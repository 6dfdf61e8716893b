#version 150 compatibility
// Text stays on its own frame: a glyph pixel is kept only where the id
// texture shows this annotation.
#include "annotation/annotationCommon.inc"
uniform float uBackgroundAlpha;
uniform sampler2D uGlyphPackTexture;
uniform sampler2D uIdBuffer;
in vec2 glyphCoord;
flat in vec3 glyphBackground;
flat in vec3 glyphForeground;
flat in float glyphId;
// GLSL 1.50 has no output locations: the targets are gl_FragData[i].
#define outColor gl_FragData[0]

void main()
{
  float coverage = texture(uGlyphPackTexture, glyphCoord).r;
  if (coverage <= 0.0) discard;
  float under = colorToId(texelFetch(uIdBuffer, ivec2(gl_FragCoord.xy), 0).rgb);
  if (under != glyphId) discard;
  outColor = vec4(mix(glyphBackground, glyphForeground, coverage), uBackgroundAlpha);
}

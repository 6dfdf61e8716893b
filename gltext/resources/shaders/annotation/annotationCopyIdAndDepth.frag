#version 150 compatibility
// A copy of the ids and depth drawn so far, for the passes that read them
// while drawing into the same target.
uniform sampler2D uIdTexture;
uniform sampler2D uDepthTexture;
in vec2 texCoord;
// GLSL 1.50 has no output locations: the targets are gl_FragData[i].
#define outColor gl_FragData[0]

void main()
{
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  outColor = texelFetch(uIdTexture, pixel, 0);
  gl_FragDepth = texelFetch(uDepthTexture, pixel, 0).r;
}

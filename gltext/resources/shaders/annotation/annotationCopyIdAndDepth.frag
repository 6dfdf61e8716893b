#version 330 compatibility
// A copy of the ids and depth drawn so far, for the passes that read them
// while drawing into the same target.
uniform sampler2D uIdTexture;
uniform sampler2D uDepthTexture;
in vec2 texCoord;
layout(location = 0) out vec4 outColor;

void main()
{
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  outColor = texelFetch(uIdTexture, pixel, 0);
  gl_FragDepth = texelFetch(uDepthTexture, pixel, 0).r;
}

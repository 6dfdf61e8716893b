#version 330 compatibility
// The G-buffer's instance ids as bytes (low byte in red, alpha 0) that the
// picker reads back, and the opaque depth copied along. Scene items
// (negative ids) are written as 0: no pick may name them.
#include "Kevrane/kvInstanceId.inc"
uniform sampler2D IDTexture;
uniform sampler2D DepthTexture;
in vec2 texCoord;
out vec4 fragColor;

void main()
{
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  float id = kvInstanceId(texelFetch(IDTexture, pixel, 0).rgb);
  float v = id < 0.0 ? 0.0 : floor(id + 0.01);
  vec3 bytes = vec3(mod(v, 256.0), mod(floor(v / 256.0), 256.0), mod(floor(v / 65536.0), 256.0));
  fragColor = vec4(bytes / 255.0, 0.0);
  gl_FragDepth = texelFetch(DepthTexture, pixel, 0).r;
}

#version 150 compatibility
// A leader never covers its own frame, yields to frames of higher priority
// and, at equal priority, to nearer ones.
#include "annotation/annotationCommon.inc"
uniform sampler2D uIdTexture;
uniform sampler2D uDepthTexture;
#ifdef LEADER_SYMBOL
uniform sampler2D uLeaderShapeTexture;
uniform float uLeaderShapeAvailable;
#endif
in vec2 leaderCoord;
flat in vec3 leaderColor;
flat in float leaderId;
flat in int leaderPixelType;
// GLSL 1.50 has no output locations: the targets are gl_FragData[i].
#define outColor gl_FragData[0]
#define outId gl_FragData[1]

void main()
{
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  float other = colorToId(texelFetch(uIdTexture, pixel, 0).rgb);
  if (other == leaderId) discard;
  if (other != 0.0 && idInStateTexture(other)) {
    int otherPriority = readState(other) & AIS_PriorityMask;
#ifdef PRIORITY_CHECK_VALUE
    if (otherPriority > PRIORITY_CHECK_VALUE) discard;
    if (otherPriority == PRIORITY_CHECK_VALUE && gl_FragCoord.z >= texelFetch(uDepthTexture, pixel, 0).r) discard;
#endif
  }
#ifdef LEADER_SYMBOL
  if (uLeaderShapeAvailable > 0.5 && texture(uLeaderShapeTexture, leaderCoord).r > 0.5) discard;
#endif
  outColor = vec4(leaderColor, 1.0);
  outId = vec4(idToColor(leaderId), float(leaderPixelType) / 255.0);
}

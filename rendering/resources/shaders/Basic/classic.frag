#version 330 compatibility
// The material colour, the diffuse map blended in by its amount (tiled and
// offset), lit by a head light from the camera; cut parts are discarded.
#include "Common/cutPlanes.inc"
uniform vec4 diffuseMat;
uniform vec4 emissiveMat;
uniform vec3 CameraPos;
uniform sampler2D DiffuseMap;
uniform float DiffAmount;
uniform vec2 UVOffset;
uniform float DiffuseTiling;
in vec3 worldPosition;
in vec3 worldNormal;
in vec2 texCoord;
out vec4 fragColor;

void main()
{
  if (isCut(worldPosition))
    discard;
  vec3 base = diffuseMat.rgb;
#ifdef DIFFUSE_MAP
  vec3 mapped = texture(DiffuseMap, texCoord * max(DiffuseTiling, 1.0) + UVOffset).rgb;
  base = mix(base, mapped, DiffAmount);
#endif
  vec3 toEye = normalize(CameraPos - worldPosition);
  float lit = abs(dot(normalize(worldNormal), toEye));
  fragColor = vec4(base * lit + emissiveMat.rgb, diffuseMat.a);
}

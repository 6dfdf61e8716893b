#version 330 compatibility
// The cone fades from the hot spot (LightCone.w, radians) to the falloff,
// LightCone.x being 1 / (falloff - hot spot).
#include "Lighting/light.inc"

void main()
{
  vec3 toLight = LightPosition - viewPosition;
  vec3 l = normalize(toLight);
  float angle = acos(clamp(dot(-l, normalize(LightDirection)), -1.0, 1.0));
  float cone = 1.0 - clamp((angle - LightCone.w) * LightCone.x, 0.0, 1.0);
  shadeLight(l, cone * farAttenuation(length(toLight)));
}

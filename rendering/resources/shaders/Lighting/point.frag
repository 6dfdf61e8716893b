#version 330 compatibility
#include "Lighting/light.inc"

void main()
{
  vec3 toLight = LightPosition - viewPosition;
  shadeLight(normalize(toLight), farAttenuation(length(toLight)));
}

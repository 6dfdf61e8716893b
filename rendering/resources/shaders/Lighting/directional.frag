#version 330 compatibility
#include "Lighting/light.inc"

void main()
{
  shadeLight(normalize(-LightDirection), farAttenuation(-viewPosition.z));
}

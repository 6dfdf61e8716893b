#version 330 compatibility
#include "DeferredShading/PostProcess/sceneDepth.inc"
uniform vec3 colors[6];
uniform float frontTransparency;
uniform float backTransparency;
in vec4 fullPosition;
flat in int face;
out vec4 fragColor;

void main()
{
  float scene = sceneDepth();
  bool hidden = scene < 1.0 && windowDepth(fullPosition) > scene;
  fragColor = vec4(colors[clamp(face, 0, 5)], hidden ? backTransparency : frontTransparency);
}

#version 330 compatibility
// One point per tested item, landing on the item's result pixel. The
// frustum, the cut planes and the screen box are worked out here; the
// fragment stage tests the box against the depth pyramid.
in vec2 vertexPosition;  // x in device coordinates, y a row number
in vec3 vertexTCoord0;   // box centre
in vec3 vertexTCoord1;   // box extent

struct Plane
{
  vec3 Normal;
  float Constant;
};
uniform Plane Planes[6];
uniform mat4 TransMatrix;
uniform vec2 viewport;
uniform float uYOffset;
uniform float uVisibleOutputValue;
uniform float uCutOutputValue;

flat out int vVisible;
flat out int vNearSide;
flat out float vOutput;
flat out vec4 vScreenBox;
flat out float vNearestDepth;
flat out float vLevel;
flat out vec3 vCentre;

#ifdef CUT_PLANES
#include "Common/cutplane.inc"
#endif

void main()
{
  vec3 c = vertexTCoord0;
  vec3 e = vertexTCoord1;
  bool visible = true;
  vNearSide = 0;
  for (int i = 0; i < 6; ++i)
  {
    float p = dot(Planes[i].Normal, c) - Planes[i].Constant;
    float r = dot(abs(Planes[i].Normal), e);
    if (i == 0)
      vNearSide = p <= -r ? -1 : (p >= r ? 1 : 0);
    if (p <= -r)
      visible = false;
  }

  vec3 lower = vec3(1.0);
  vec3 upper = vec3(-1.0);
  for (int corner = 0; corner < 8; ++corner)
  {
    vec3 s = vec3((corner & 1) != 0 ? 1.0 : -1.0, (corner & 2) != 0 ? 1.0 : -1.0, (corner & 4) != 0 ? 1.0 : -1.0);
    vec4 clip = TransMatrix * vec4(c + s * e, 1.0);
    vec3 ndc = clip.xyz / clip.w;
    lower = min(lower, ndc);
    upper = max(upper, ndc);
  }
  lower.xy = clamp(lower.xy, vec2(-1.0), vec2(1.0));
  upper.xy = clamp(upper.xy, vec2(-1.0), vec2(1.0));
  vScreenBox = vec4(lower.xy, upper.xy) * 0.5 + 0.5;
  vNearestDepth = lower.z * 0.5 + 0.5;

  bool cut = false;
#ifdef CUT_PLANES
  cut = isBoxCut(c, e);
#endif
  vOutput = uVisibleOutputValue;
  if (cut)
  {
    if (uCutOutputValue > 0.0)
      vOutput = uCutOutputValue;
    else
      visible = false;
  }
  vVisible = visible ? 1 : 0;

  vec2 extentTexels = (vScreenBox.zw - vScreenBox.xy) * viewport;
  vLevel = min(ceil(log2(max(extentTexels.x, extentTexels.y))), 7.0);
  vCentre = c;
  gl_Position = vec4(vertexPosition.x, vertexPosition.y * uYOffset - 1.0, 0.0, 1.0);
}

#version 330 compatibility
// Selected instances are tinted with the (pulsing) selection colour and
// bordered on their right and bottom silhouette, on both sides of it, 3 x
// OutlineWidthPx wide. OUTLINE: edges between instances are darkened,
// fading out from OutlineLimit to twice that depth.
#include "Kevrane/kvInstanceId.inc"
#ifdef LIGHTING_DATA
LIGHTING_DATA_DECLARE_INTERFACE
#endif
uniform vec4 SelectionColor;
uniform vec4 OutlineColor;
uniform float OutlineWidthPx;
#ifdef OUTLINE
uniform float OutlineLimit;
#endif
in vec2 texCoord;
out vec4 fragColor;

const int ST_SELECTED_STATE_VALUE = 2;

#ifdef LIGHTING_DATA
float instanceAt(vec2 tc)
{
  return kvInstanceId(getInstanceID(tc));
}

int stateOf(float id)
{
  if (id < 0.0) return 0;
  vec2 size = max(getOtfStateTableSize(), vec2(1.0));
  float index = floor(id + 0.5);
  vec2 texel = vec2(mod(index, size.x), floor(index / size.x));
  return int(getOtfStateTable((texel + 0.5) / size) * 255.0 + 0.4);
}
#endif

void main()
{
#ifdef LIGHTING_DATA
  vec4 colour = getIn(texCoord);
  vec2 step = 1.0 / max(getInSize(), vec2(1.0));
  float id = instanceAt(texCoord);
#ifdef OUTLINE
  float z = getReconstructedDepth(texCoord).z;
  if (z < 2.0 * OutlineLimit) {
    float right = instanceAt(texCoord + vec2(OutlineWidthPx * step.x, 0.0));
    float below = instanceAt(texCoord - vec2(0.0, OutlineWidthPx * step.y));
    if (right != id || below != id)
      colour = mix(vec4(0.0), colour, max((z - OutlineLimit) / OutlineLimit, 0.0));
  }
#endif
  float border = 3.0 * OutlineWidthPx;
  bool selected = (stateOf(id) & ST_SELECTED_STATE_VALUE) != 0;
  bool rightSelected = (stateOf(instanceAt(texCoord + vec2(border * step.x, 0.0))) & ST_SELECTED_STATE_VALUE) != 0;
  bool belowSelected = (stateOf(instanceAt(texCoord - vec2(0.0, border * step.y))) & ST_SELECTED_STATE_VALUE) != 0;
  if (selected) {
    colour = colour * SelectionColor + vec4(0.2, 0.0, 0.0, 0.0);
    if (!rightSelected || !belowSelected) colour = OutlineColor;
  } else if (rightSelected || belowSelected) {
    colour = OutlineColor;
  }
  fragColor = colour;
#else
  fragColor = vec4(1.0, 0.0, 0.0, 1.0);
#endif
}

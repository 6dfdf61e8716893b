#version 150
// The geometry in world space for the edge stage; discarded instances are
// flagged so that the geometry stage drops their triangles.
#include "LiveGen/ofVisualState.inc"
#include "LiveGen/ofHighDefInputs.inc"

out vec3 gWorld;
flat out int gDropped;

void main()
{
  int state = ofInstanceState();
  gDropped = ((state & ST_HIDE_STATE_VALUE) != 0 || (state & ST_IGNORE_CUT_PLANE) != 0 || !ofInSubPass(state)) ? 1 : 0;
  gWorld = (ofInstanceMatrix() * vec4(vertexPosition, 1.0)).xyz;
  gl_Position = vec4(gWorld, 1.0);
}

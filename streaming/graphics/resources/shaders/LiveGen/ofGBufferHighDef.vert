#version 130
// High-definition geometry into the G-buffer. Drawn one by one, instances
// of the other sub-pass and hidden ones go to the clip-space origin with
// w = 0, so that no fragment is made; instanced draws hold only the shown
// ones of the sub-pass.
#include "LiveGen/ofVisualState.inc"
#include "LiveGen/ofHighDefInputs.inc"

uniform mat4 ViewMatrix;
uniform mat4 ProjMatrix;

out vec3 vViewNormal;
out vec3 vWorld;
flat out float vId;
flat out float vMaterial;
flat out int vIgnoreCut;

void main()
{
  float id = ofInstanceId();
  int state = ofInstanceState();
  vId = id;
  vMaterial = (state & ST_USE_VERTEX_MATERIAL) != 0 ? OF_MATERIAL : 0.0;
  vIgnoreCut = (state & ST_IGNORE_CUT_PLANE) != 0 ? 1 : 0;
#ifndef ENABLE_INSTANCING
  // Instanced, the frame's records hold only the shown instances of the
  // sub-pass: the test (and the branch, which llvmpipe pays dearly for in
  // the vertex stage) is left out there.
  if ((state & ST_HIDE_STATE_VALUE) != 0 || !ofInSubPass(state))
  {
    vViewNormal = vec3(0.0, 0.0, 1.0);
    vWorld = vec3(0.0);
    gl_Position = vec4(0.0);
    return;
  }
#endif
  mat4 model = ofInstanceMatrix();
  vec4 world = model * vec4(vertexPosition, 1.0);
  vWorld = world.xyz;
  vViewNormal = mat3(ViewMatrix) * (mat3(model) * OF_NORMAL);
  gl_Position = ProjMatrix * (ViewMatrix * world);
}

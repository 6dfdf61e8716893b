#version 130
// The low-definition model: every vertex carries its instance id (fog) and
// material. Without a state table every triangle is drawn; with one,
// hidden instances, those of the other sub-pass and (unless only low
// definition is drawn) those whose high definition is drawn go to the
// clip-space origin with w = 0.
in vec3 vertexPosition;
#ifdef OPTIMIZED_VBO
in vec3 vertexUserShort0;
in float vertexUserUShort1;
#define OF_NORMAL vertexUserShort0
#define OF_MATERIAL vertexUserUShort1
#else
in vec3 vertexNormal;
in float vertexTCoord0;
#define OF_NORMAL vertexNormal
#define OF_MATERIAL vertexTCoord0
#endif
in float vertexFog;

uniform mat4 ModelViewProjMatrix;
uniform mat4 InvTransViewMatrix;

#ifndef NO_VISUAL_TABLE
#include "LiveGen/ofVisualState.inc"
#endif

out vec3 vViewNormal;
out vec3 vWorld;
flat out float vId;
flat out float vMaterial;
flat out int vIgnoreCut;

void main()
{
#ifdef NO_VISUAL_TABLE
  int state = 32;
#else
  int state = ofVisualState(vertexFog);
  bool dropped = (state & ST_HIDE_STATE_VALUE) != 0 || !ofInSubPass(state);
#ifndef ONLY_LOW_DEF
  dropped = dropped || (state & ST_HIDELOWDEF) != 0;
#endif
  if (dropped)
  {
    vViewNormal = vec3(0.0, 0.0, 1.0);
    vWorld = vec3(0.0);
    vId = 0.0;
    vMaterial = 0.0;
    vIgnoreCut = 0;
    gl_Position = vec4(0.0);
    return;
  }
#endif
  vId = vertexFog;
  vMaterial = (state & 32) != 0 ? OF_MATERIAL : 0.0;
  vIgnoreCut = (state & 128) != 0 ? 1 : 0;
  vWorld = vertexPosition;
  vViewNormal = mat3(InvTransViewMatrix) * OF_NORMAL;
  gl_Position = ModelViewProjMatrix * vec4(vertexPosition, 1.0);
}

#version 130
// The fragment stage of both G-buffer passes (high and low definition).
#include "LiveGen/ofGBufferOutput.inc"
#ifdef CUT_PLANES
#include "LiveGen/ofCutPlanes.inc"
#endif

in vec3 vViewNormal;
in vec3 vWorld;
flat in float vId;
flat in float vMaterial;
flat in int vIgnoreCut;

void main()
{
#ifdef CUT_PLANES
  if (vIgnoreCut == 0 && ofIsCut(vWorld))
    discard;
#endif
  ofWriteGBuffer(vViewNormal, vId, vMaterial);
}

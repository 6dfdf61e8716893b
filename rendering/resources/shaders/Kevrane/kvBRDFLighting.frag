#version 330 compatibility
// The ambient term and the lights over the whole view in one pass, with the
// surface read from the display's material tables.
#include "DeferredShading/Light/BRDF/brdfAmbiantInputs.inc"
#include "DeferredShading/Light/LightStruct.inc"
#ifdef LIGHTING_DATA
#include "Kevrane/kvMaterialLookup.inc"
#endif
#include "DeferredShading/Light/BRDF/brdfLightingMain.inc"

#version 330 compatibility
// The framework's ambient term with the surface read from the display's
// material tables.
#include "DeferredShading/Light/BRDF/brdfAmbiantInputs.inc"
#ifdef LIGHTING_DATA
#include "Kevrane/kvMaterialLookup.inc"
#endif
#include "DeferredShading/Light/BRDF/brdfAmbiantMain.inc"

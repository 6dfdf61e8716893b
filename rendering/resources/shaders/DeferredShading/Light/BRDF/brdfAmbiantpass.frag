#version 330 compatibility
#include "DeferredShading/Light/BRDF/brdfAmbiantInputs.inc"
#include "DeferredShading/Light/BRDF/brdfAmbiantMain.inc"

#version 330 compatibility
#define SPOT
#include "DeferredShading/Light/LightingComputation.inc"

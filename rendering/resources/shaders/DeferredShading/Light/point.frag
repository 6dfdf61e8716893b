#version 330 compatibility
#define POINT
#include "DeferredShading/Light/LightingComputation.inc"

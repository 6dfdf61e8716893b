#version 330 compatibility
#include "DeferredShading/Light/LightingComputation.inc"

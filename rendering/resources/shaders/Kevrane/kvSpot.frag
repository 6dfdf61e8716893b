#version 330 compatibility
#define SPOT
#include "Kevrane/kvLight.inc"

#version 330 compatibility
#define POINT
#include "Kevrane/kvLight.inc"

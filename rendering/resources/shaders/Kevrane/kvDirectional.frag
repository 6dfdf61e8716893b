#version 330 compatibility
#include "Kevrane/kvLight.inc"

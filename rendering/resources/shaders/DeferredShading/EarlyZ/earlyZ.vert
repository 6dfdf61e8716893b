#version 330 compatibility
// Depth only: the geometry's positions through its matrices.
in vec3 vertexPosition;
#include "Common/transform.inc"

void main()
{
  gl_Position = toClip(vertexPosition);
}

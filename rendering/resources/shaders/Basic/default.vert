#version 330 compatibility
in vec3 vertexPosition;
#include "Common/transform.inc"

void main()
{
  gl_Position = toClip(vertexPosition);
}

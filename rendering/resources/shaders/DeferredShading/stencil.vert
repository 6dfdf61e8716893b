#version 330 compatibility
// A light volume's unit shape (fixed-function vertex array) through the
// light's transform; only the stencil marks it leaves matter.
uniform mat4 TransMatrix;

void main()
{
  gl_Position = TransMatrix * gl_Vertex;
}

#version 330 compatibility
// Placed with the primitives' near projection so the scene's near plane does
// not clip the cube; depth is compared in the full projection.
in vec3 vertexPosition;
in int vertexUserInt0;
uniform mat4 TransMatrix;
uniform mat4 TransNearMatrix;
out vec4 fullPosition;
flat out int face;

void main()
{
  face = vertexUserInt0;
  fullPosition = TransMatrix * vec4(vertexPosition, 1.0);
  gl_Position = TransNearMatrix * vec4(vertexPosition, 1.0);
}

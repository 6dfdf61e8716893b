#version 330 compatibility
// The triangles of the tested boxes, in world space.
in vec3 vertexPosition;
uniform mat4 uModelViewProjMatrix;

void main()
{
  gl_Position = uModelViewProjMatrix * vec4(vertexPosition, 1.0);
}

#version 330 compatibility
// TransMatrix is the whole world, view and projection product here.
in vec3 vertexPosition;
uniform mat4 TransMatrix;

void main()
{
  gl_Position = TransMatrix * vec4(vertexPosition, 1.0);
}

#version 330 compatibility
// Items lit one light at a time: positions and normals in view space, where
// the light package holds the lights.
in vec3 vertexPosition;
in vec3 vertexNormal;
uniform mat4 TransMatrix;
uniform mat4 ViewMatrix;
out vec3 viewPosition;
out vec3 viewNormal;

void main()
{
  viewPosition = (ViewMatrix * vec4(vertexPosition, 1.0)).xyz;
  viewNormal = mat3(ViewMatrix) * vertexNormal;
  gl_Position = TransMatrix * vec4(vertexPosition, 1.0);
}

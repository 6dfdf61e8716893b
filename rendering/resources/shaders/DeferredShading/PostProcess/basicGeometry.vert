#version 330 compatibility
in vec3 vertexPosition;
in vec3 vertexNormal;
uniform mat4 TransMatrix;
uniform mat4 TransMatrixInvTrans;
out vec3 normal;

void main()
{
  normal = (TransMatrixInvTrans * vec4(vertexNormal, 0.0)).xyz;
  gl_Position = TransMatrix * vec4(vertexPosition, 1.0);
}

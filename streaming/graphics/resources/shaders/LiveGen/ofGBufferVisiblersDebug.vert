#version 130
// The visiblers' boxes, positioned only: their colour is constant.
in vec3 vertexPosition;

uniform mat4 ModelViewProjMatrix;

void main()
{
  gl_Position = ModelViewProjMatrix * vec4(vertexPosition, 1.0);
}

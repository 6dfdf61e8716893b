#version 330 compatibility
in vec3 vertexPosition;
#ifdef VERTEX_COLOR
in vec4 vertexColor0;
#endif
uniform mat4 TransMatrix;
uniform mat4 TransNearMatrix;
uniform mat4 MVMatrix;
out vec4 vFull;
out vec3 vView;
out vec4 vColor;

void main()
{
  vec4 position = vec4(vertexPosition, 1.0);
  vFull = TransMatrix * position;
  vView = (MVMatrix * position).xyz;
#ifdef VERTEX_COLOR
  vColor = vertexColor0;
#else
  vColor = vec4(1.0);
#endif
  gl_Position = TransNearMatrix * position;
}

#version 330 compatibility
// A quad in normalised device coordinates with its texture coordinates.
in vec3 vertexPosition;
in vec2 vertexTCoord0;
out vec2 texCoord;

void main()
{
  texCoord = vertexTCoord0;
  gl_Position = vec4(vertexPosition.xy, 0.0, 1.0);
}

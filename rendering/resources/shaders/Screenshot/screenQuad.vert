#version 120
// A quad in normalised device coordinates with its texture coordinates.
attribute vec3 vertexPosition;
attribute vec2 vertexTCoord0;
varying vec2 texCoord;

void main()
{
  texCoord = vertexTCoord0;
  gl_Position = vec4(vertexPosition.xy, 0.0, 1.0);
}

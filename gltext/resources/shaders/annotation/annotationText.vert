#version 150 compatibility
// Glyphs: one point per glyph quad.
in vec3 vertexPosition;
in vec2 vertexNormal;
in vec2 vertexTCoord0;
in vec2 vertexTCoord1;
in vec3 vertexTCoord2;
in vec2 vertexTCoord3;
in vec2 vertexTCoord4;
in vec2 vertexTCoord5;
uniform mat4 uViewMatrix;
out GlyphVertex {
  vec2 offset;
  vec2 frameSize;
  float id;
  float flags;
  vec3 color;
  vec2 origin;
  vec2 packOrigin;
  vec2 packSize;
} outVertex;

void main()
{
  gl_Position = uViewMatrix * vec4(vertexPosition, 1.0);
  outVertex.offset = vertexNormal;
  outVertex.frameSize = vertexTCoord0;
  outVertex.id = vertexTCoord1.x;
  outVertex.flags = vertexTCoord1.y;
  outVertex.color = vertexTCoord2;
  outVertex.origin = vertexTCoord3;
  outVertex.packOrigin = vertexTCoord4;
  outVertex.packSize = vertexTCoord5;
}

#version 150 compatibility
// Text and raster frames: one point per frame.
in vec3 vertexPosition;
in vec2 vertexNormal;
in vec2 vertexTCoord0;
in vec2 vertexTCoord1;
in vec3 vertexTCoord2;
in float vertexTCoord3;
uniform mat4 uViewMatrix;
out FrameVertex {
  vec2 offset;
  vec2 size;
  float id;
  float flags;
  vec3 color;
  float shape;
} outVertex;

void main()
{
  gl_Position = uViewMatrix * vec4(vertexPosition, 1.0);
  outVertex.offset = vertexNormal;
  outVertex.size = vertexTCoord0;
  outVertex.id = vertexTCoord1.x;
  outVertex.flags = vertexTCoord1.y;
  outVertex.color = vertexTCoord2;
  outVertex.shape = vertexTCoord3;
}

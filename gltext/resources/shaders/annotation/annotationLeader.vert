#version 150 compatibility
// Leaders, leader symbols (LEADER_SYMBOL) and measure leaders
// (MEASURE_LEADER): one point each, its points taken to view space.
in vec3 vertexPosition;
in vec2 vertexNormal;
in vec2 vertexTCoord0;
in vec3 vertexTCoord1;
#if defined(LEADER_SYMBOL)
in float vertexTCoord2;
#elif defined(MEASURE_LEADER)
in vec3 vertexTCoord2;
in vec3 vertexTCoord3;
in float vertexTCoord4;
#endif
uniform mat4 uViewMatrix;
out LeaderVertex {
  vec2 offset;
  float id;
  float flags;
  vec3 pointA;
  vec3 pointB;
  vec3 direction;
  float kind;
} outVertex;

void main()
{
  gl_Position = uViewMatrix * vec4(vertexPosition, 1.0);
  outVertex.offset = vertexNormal;
  outVertex.id = vertexTCoord0.x;
  outVertex.flags = vertexTCoord0.y;
  outVertex.pointA = (uViewMatrix * vec4(vertexTCoord1, 1.0)).xyz;
  outVertex.pointB = vec3(0.0);
  outVertex.direction = vec3(0.0);
  outVertex.kind = 0.0;
#if defined(LEADER_SYMBOL)
  outVertex.kind = vertexTCoord2;
#elif defined(MEASURE_LEADER)
  outVertex.pointB = (uViewMatrix * vec4(vertexTCoord2, 1.0)).xyz;
  outVertex.direction = (uViewMatrix * vec4(vertexTCoord3, 0.0)).xyz;
  outVertex.kind = vertexTCoord4;
#endif
}

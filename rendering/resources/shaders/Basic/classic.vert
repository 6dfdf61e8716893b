#version 330 compatibility
// Geometry with its material: TransMatrix is world x view x projection for
// row vectors, which GLSL sees transposed, so points go through it from the
// left. Normals keep to the world's rotation (uniform scales only).
in vec3 vertexPosition;
in vec3 vertexNormal;
in vec2 vertexTCoord0;
uniform mat4 TransMatrix;
uniform mat4 WorldMatrix;
out vec3 worldPosition;
out vec3 worldNormal;
out vec2 texCoord;

void main()
{
  worldPosition = (WorldMatrix * vec4(vertexPosition, 1.0)).xyz;
  worldNormal = mat3(WorldMatrix) * vertexNormal;
  texCoord = vertexTCoord0;
  gl_Position = TransMatrix * vec4(vertexPosition, 1.0);
}

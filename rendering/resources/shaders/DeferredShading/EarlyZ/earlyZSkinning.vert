#version 330 compatibility
// Depth only for skinned geometry: each position blended from up to four
// bone matrices (row-vector matrices sent untransposed, like the others).
in vec3 vertexPosition;
in vec4 vertexBlendWeight;
in vec4 vertexBlendIndices;
uniform mat4 BoneMatrices[32];
#include "Common/transform.inc"

void main()
{
  vec4 p = vec4(vertexPosition, 1.0);
  vec4 skinned = vec4(0.0);
  for (int i = 0; i < 4; ++i)
    skinned += vertexBlendWeight[i] * (BoneMatrices[int(vertexBlendIndices[i]) & 31] * p);
  gl_Position = ProjMatrix * (ViewMatrix * (TransMatrix * vec4(skinned.xyz, 1.0)));
}

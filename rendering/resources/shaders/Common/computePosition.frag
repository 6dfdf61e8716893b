#version 330 compatibility
// The view-space position of each pixel from the depth texture: the window
// position goes back through the inverse projection (row-vector matrices,
// seen transposed here).
uniform sampler2D DepthMap;
uniform mat4 cameraProjectionInverse;
uniform mat4 viewportToTextureMatrix;
in vec2 texCoord;
out vec4 fragColor;

void main()
{
  // The texel a nearest sample clamped to the edge would take at the pixel's
  // place in the depth texture, fetched without going through the sampler:
  // the same depth whatever the sizes of the texture, the viewport and the
  // target, and never a fetch outside the texture.
  vec2 uv = (viewportToTextureMatrix * vec4(texCoord, 0.0, 1.0)).xy;
  ivec2 size = textureSize(DepthMap, 0);
  ivec2 texel = clamp(ivec2(floor(uv * vec2(size))), ivec2(0), size - ivec2(1));
  float depth = texelFetch(DepthMap, texel, 0).r;
  // Nothing was drawn where the depth kept its cleared value: position 0.
  if (depth == 1.0)
  {
    fragColor = vec4(0.0);
    return;
  }
  vec4 ndc = vec4(texCoord * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
  vec4 view = cameraProjectionInverse * ndc;
  fragColor = vec4(view.xyz / view.w, 1.0);
}

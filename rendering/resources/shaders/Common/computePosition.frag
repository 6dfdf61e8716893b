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
  // The depth texture spans the context: this pixel's texel lies at the
  // viewport's origin (the matrix's translation, in texels) plus the pixel.
  ivec2 origin = ivec2(floor(viewportToTextureMatrix[3].xy * vec2(textureSize(DepthMap, 0)) + 0.5));
  float depth = texelFetch(DepthMap, origin + ivec2(gl_FragCoord.xy), 0).r;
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

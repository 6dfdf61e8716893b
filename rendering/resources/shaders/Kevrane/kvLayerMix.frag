#version 330 compatibility
// The final composition of the display: the lit opaque image over the
// background (uniform with UNIFORM_BACKGROUND, transparent white with
// TRANSPARENT_BACKGROUND, the procedural ground and sky otherwise), then
// the ghost geometry as its grey value mixed in wherever it lies in front.
// A ghost over the transparent background keeps its grey with alpha
// uLerpFactor.
// Without ghosts the two layers are drawn apart, each on its own pixels as
// the depth test against the opaque depth chooses them: OPAQUE_LAYER the
// lit opaque image, BACKGROUND_LAYER the procedural ground and sky.
uniform sampler2D uOpaqueTexMap;
uniform sampler2D uOpaqueDepthMap;
uniform sampler2D uGhostTexMap;
uniform sampler2D uGhostDepthMap;
uniform float uLerpFactor;
uniform vec3 uBackgroundColor;
uniform float near;
in vec2 texCoord;
out vec4 fragColor;

#if !defined(UNIFORM_BACKGROUND) && !defined(TRANSPARENT_BACKGROUND) && !defined(OPAQUE_LAYER)
#include "proceduralBackground.inc"
#endif

#if defined(OPAQUE_LAYER)
void main()
{
  fragColor = vec4(texture(uOpaqueTexMap, texCoord).rgb, 1.0);
}
#elif defined(BACKGROUND_LAYER)
void main()
{
  fragColor = vec4(proceduralBackground(texCoord), 1.0);
}
#else
void main()
{
  float opaqueDepth = texture(uOpaqueDepthMap, texCoord).r;
  float ghostDepth = texture(uGhostDepthMap, texCoord).r;
  vec4 opaque = texture(uOpaqueTexMap, texCoord);
  float ghostGrey = dot(texture(uGhostTexMap, texCoord).rgb, vec3(0.299, 0.587, 0.114));
  bool background = opaqueDepth == 1.0;
  vec4 color;
  if (background)
  {
#if defined(UNIFORM_BACKGROUND)
    color = vec4(uBackgroundColor, 1.0);
#elif defined(TRANSPARENT_BACKGROUND)
    color = vec4(1.0, 1.0, 1.0, 0.0);
#else
    color = vec4(proceduralBackground(texCoord), 1.0);
#endif
  }
  else
  {
    color = vec4(opaque.rgb, 1.0);
  }
  // Over opaque geometry the opaque depth is the id pass's copy, which the
  // driver's float round trip may leave a step deeper than the G-buffer's:
  // a ghost is in front only by more than that (two steps, and the float
  // reads' own rounding). The far plane is copied exactly.
  const float copyRounding = 2.5 / 16777215.0;
  bool ghostInFront = background ? opaqueDepth > ghostDepth : opaqueDepth - ghostDepth > copyRounding;
  if (ghostInFront)
  {
#if defined(TRANSPARENT_BACKGROUND)
    if (background)
    {
      fragColor = vec4(vec3(ghostGrey), uLerpFactor);
      return;
    }
#endif
    color.rgb = mix(vec3(ghostGrey), color.rgb, uLerpFactor);
  }
  fragColor = color;
}
#endif

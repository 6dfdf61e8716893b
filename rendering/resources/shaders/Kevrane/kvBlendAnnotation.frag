#version 330 compatibility
// Merges the annotations with the frame: in front of the geometry (or
// marked to ignore the depth test) they are blended in and take the pixel's
// id and depth; hidden behind it, overprinted ones show at half strength,
// backgrounds not at all, and edges and leaders as a contrasting veil.
// NO_MRT_FOR_IDS: no id input and no id output.
#ifndef NO_MRT_FOR_IDS
uniform sampler2D IDTexture;
#endif
uniform sampler2D ColorTexture;
uniform sampler2D DepthTexture;
uniform sampler2D AnnotationIDTexture;
uniform sampler2D AnnotationColorTexture;
uniform sampler2D AnnotationDepthTexture;
in vec2 texCoord;
layout(location = 0) out vec4 fragColor;
#ifndef NO_MRT_FOR_IDS
layout(location = 1) out vec4 fragId;
#endif

const int PIXEL_TYPE_BACKGROUND = 1;
const int PIXEL_TYPE_OVERPRINTED = 16;
const int PIXEL_TYPE_IGNORE_Z_TEST = 64;

void main()
{
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  vec4 previous = texelFetch(ColorTexture, pixel, 0);
  float previousDepth = texelFetch(DepthTexture, pixel, 0).r;
#ifndef NO_MRT_FOR_IDS
  vec4 previousId = texelFetch(IDTexture, pixel, 0);
#endif
  float depth = texelFetch(AnnotationDepthTexture, pixel, 0).r;
  vec4 colour = previous;
#ifndef NO_MRT_FOR_IDS
  vec4 id = previousId;
#endif
  float outDepth = previousDepth;
  if (depth < 1.0) {
    vec4 annotationId = texelFetch(AnnotationIDTexture, pixel, 0);
    vec4 annotation = texelFetch(AnnotationColorTexture, pixel, 0);
    int type = int(annotationId.a * 255.0 + 0.5);
    if (depth < previousDepth || (type & PIXEL_TYPE_IGNORE_Z_TEST) != 0) {
      colour = mix(previous, annotation, annotation.a);
#ifndef NO_MRT_FOR_IDS
      id = vec4(annotationId.rgb, 128.0 / 255.0);
#endif
      outDepth = depth;
    } else if ((type & PIXEL_TYPE_OVERPRINTED) != 0) {
      colour = mix(previous, annotation, annotation.a * 0.5);
    } else if ((type & PIXEL_TYPE_BACKGROUND) == 0) {
      float luminance = dot(previous.rgb, vec3(0.3, 0.59, 0.11));
      vec4 contrast = luminance < 0.3 ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0);
      colour = mix(previous, contrast, 0.4);
    }
  }
  fragColor = colour;
#ifndef NO_MRT_FOR_IDS
  fragId = id;
#endif
  gl_FragDepth = outDepth;
}

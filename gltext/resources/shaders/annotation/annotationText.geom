#version 150 compatibility
// One quad per glyph; on whole pixels when the frame faces the screen
// unscaled, so that glyphs keep their rendered shape.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
#include "annotation/annotationCommon.inc"
uniform float uMinTextScaleFactor;
uniform vec2 uGlyphPackSize;
in GlyphVertex {
  vec2 offset;
  vec2 frameSize;
  float id;
  float flags;
  vec3 color;
  vec2 origin;
  vec2 packOrigin;
  vec2 packSize;
} inVertex[];
out vec2 glyphCoord;
flat out vec3 glyphBackground;
flat out vec3 glyphForeground;
flat out float glyphId;

bool alignedWith(vec3 a, vec3 b) { return abs(dot(normalize(a), b)) > 0.999; }

void main()
{
  float id = inVertex[0].id;
  if (!idInStateTexture(id)) return;
  int state = readState(id);
  if ((state & AIS_Visible) == 0) return;
  int flags = int(inVertex[0].flags + 0.5);
  vec3 centre = gl_in[0].gl_Position.xyz;
  float depth = abs(centre.z);
  float s = annotationScaleFactor(depth, state, (flags & GPU_FP_ScaleLocked) != 0);
  float minimum = (state & AIS_ForceContentVisible) != 0 ? uMinAnnotationScaleFactor : uMinTextScaleFactor;
  if (s < minimum) return;
  vec3 right, up;
  frameAxes((flags & GPU_FP_OrientationLocked) != 0, right, up);
  glyphBackground = inVertex[0].color;
  glyphForeground = contrastingColor(inVertex[0].color);
  glyphId = id;
  vec2 local = inVertex[0].offset - inVertex[0].frameSize * 0.5 + inVertex[0].origin;
  vec2 size = inVertex[0].packSize * uGlyphPackSize;
  vec2 t0 = inVertex[0].packOrigin;
  vec2 t1 = inVertex[0].packOrigin + inVertex[0].packSize;

  bool straight = alignedWith(right, vec3(1.0, 0.0, 0.0)) && alignedWith(up, vec3(0.0, 1.0, 0.0));
  bool swapped = alignedWith(right, vec3(0.0, 1.0, 0.0)) && alignedWith(up, vec3(1.0, 0.0, 0.0));
  if ((straight || swapped) && s > 0.999 && uGlobalScaleFactor - 1.0 < 0.5) {
    vec2 r = straight ? vec2(sign(right.x), 0.0) : vec2(0.0, sign(right.y));
    vec2 u = straight ? vec2(0.0, sign(up.y)) : vec2(sign(up.x), 0.0);
    vec4 clip = toClip(centre);
    vec3 ndc = clip.xyz / clip.w;
    vec2 window = (ndc.xy * 0.5 + 0.5) * uViewport + local.x * r + local.y * u;
    window.x = floor(window.x);
    vec2 corners[4] = vec2[4](vec2(0.0), size.x * r, size.y * u, size.x * r + size.y * u);
    vec2 coords[4] = vec2[4](t0, vec2(t1.x, t0.y), vec2(t0.x, t1.y), t1);
    for (int i = 0; i < 4; ++i) {
      gl_Position = vec4((window + corners[i]) * uViewportInv * 2.0 - 1.0, ndc.z, 1.0);
      glyphCoord = coords[i];
      EmitVertex();
    }
    EndPrimitive();
    return;
  }
  float k = pixelSizeAt(depth) * s * uGlobalScaleFactor;
  vec3 corner = centre + (local.x * right + local.y * up) * k;
  vec3 dx = size.x * k * right;
  vec3 dy = size.y * k * up;
  gl_Position = toClip(corner); glyphCoord = t0; EmitVertex();
  gl_Position = toClip(corner + dx); glyphCoord = vec2(t1.x, t0.y); EmitVertex();
  gl_Position = toClip(corner + dy); glyphCoord = vec2(t0.x, t1.y); EmitVertex();
  gl_Position = toClip(corner + dx + dy); glyphCoord = t1; EmitVertex();
  EndPrimitive();
}

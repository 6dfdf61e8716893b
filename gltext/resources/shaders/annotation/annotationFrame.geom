#version 150 compatibility
// The frame shape around its offset centre, as triangle strips.
layout(points) in;
layout(triangle_strip, max_vertices = 16) out;
#include "annotation/annotationCommon.inc"
in FrameVertex {
  vec2 offset;
  vec2 size;
  float id;
  float flags;
  vec3 color;
  float shape;
} inVertex[];
out vec2 frameCoord;
flat out vec3 frameColor;
flat out float frameId;
flat out int framePixelType;

void emitAt(vec3 p, vec2 coord)
{
  gl_Position = toClip(p);
  frameCoord = coord;
  EmitVertex();
}

void main()
{
  float id = inVertex[0].id;
  if (!idInStateTexture(id)) return;
  int state = readState(id);
  if ((state & AIS_Visible) == 0) return;
#ifdef PRIORITY_CHECK_VALUE
  if ((state & AIS_PriorityMask) != PRIORITY_CHECK_VALUE) return;
#endif
  int flags = int(inVertex[0].flags + 0.5);
  vec3 centre = gl_in[0].gl_Position.xyz;
  float depth = abs(centre.z);
  float s = annotationScaleFactor(depth, state, (flags & GPU_FP_ScaleLocked) != 0);
  if (s < uMinAnnotationScaleFactor) return;
  float k = pixelSizeAt(depth) * s * uGlobalScaleFactor;
  vec3 right, up;
  frameAxes((flags & GPU_FP_OrientationLocked) != 0, right, up);
  int shape = int(inVertex[0].shape + 0.5);
  vec2 halfSize = inVertex[0].size * k * 0.5;
  if (shape == 2) halfSize = vec2(max(halfSize.x, halfSize.y));
  vec3 o = centre + (inVertex[0].offset.x * right + inVertex[0].offset.y * up) * k;
  vec3 r = halfSize.x * right;
  vec3 u = halfSize.y * up;
  frameColor = inVertex[0].color;
  frameId = id;
  framePixelType = PIXEL_TYPE_BACKGROUND + pixelFlags(state, flags);

  emitAt(o - r - u, vec2(0.0, 0.0));
  emitAt(o + r - u, vec2(1.0, 0.0));
  emitAt(o - r + u, vec2(0.0, 1.0));
  emitAt(o + r + u, vec2(1.0, 1.0));
  EndPrimitive();
  vec3 tip = (halfSize.x + 0.8 * halfSize.y) * right;
  const vec2 tipCoord = vec2(2000.0);
  if (shape == 5 || shape == 7) {
    emitAt(o + r - u, vec2(1.0, 0.0));
    emitAt(o + r + u, vec2(1.0, 1.0));
    emitAt(o + tip, tipCoord);
    EndPrimitive();
  }
  if (shape == 6 || shape == 7) {
    emitAt(o - r - u, vec2(0.0, 0.0));
    emitAt(o - tip, tipCoord);
    emitAt(o - r + u, vec2(0.0, 1.0));
    EndPrimitive();
  }
  if (shape == 8) {
    emitAt(o - tip - u, tipCoord);
    emitAt(o - r - u, vec2(0.0, 0.0));
    emitAt(o - r + u, vec2(0.0, 1.0));
    EndPrimitive();
    emitAt(o + r - u, vec2(1.0, 0.0));
    emitAt(o + tip + u, tipCoord);
    emitAt(o + r + u, vec2(1.0, 1.0));
    EndPrimitive();
  }
}

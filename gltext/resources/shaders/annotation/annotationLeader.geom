#version 150 compatibility
// A line from the frame to its anchor, a textured symbol at the anchor, or
// a dimension: extension lines, the dimension line and its arrows (drawn
// as their two sides: one geometry program emits one primitive kind).
layout(points) in;
#if defined(LEADER_SYMBOL)
layout(triangle_strip, max_vertices = 4) out;
#else
layout(line_strip, max_vertices = 16) out;
#endif
#include "annotation/annotationCommon.inc"
uniform vec3 uHighlightColor;
in LeaderVertex {
  vec2 offset;
  float id;
  float flags;
  vec3 pointA;
  vec3 pointB;
  vec3 direction;
  float kind;
} inVertex[];
out vec2 leaderCoord;
flat out vec3 leaderColor;
flat out float leaderId;
flat out int leaderPixelType;

void emitAt(vec3 p, vec2 coord)
{
  gl_Position = toClip(p);
  leaderCoord = coord;
  EmitVertex();
}

void line(vec3 a, vec3 b)
{
  emitAt(a, vec2(0.0));
  emitAt(b, vec2(0.0));
  EndPrimitive();
}

vec3 closestOnLine(vec3 origin, vec3 direction, vec3 p)
{
  float len2 = dot(direction, direction);
  if (len2 <= 0.0) return origin;
  return origin + direction * (dot(p - origin, direction) / len2);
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
  leaderColor = (state & AIS_Highlight) != 0 ? uHighlightColor : vec3(0.0);
  leaderId = id;
  leaderPixelType = PIXEL_TYPE_LEADER + pixelFlags(state, flags);
  vec3 centre = gl_in[0].gl_Position.xyz;
  float depth = abs(centre.z);
  bool scaleLocked = (flags & GPU_FP_ScaleLocked) != 0;
  bool orientationLocked = (flags & GPU_FP_OrientationLocked) != 0;
  float s = annotationScaleFactor(depth, state, scaleLocked);
  float k = pixelSizeAt(depth) * s * uGlobalScaleFactor;
  vec3 right, up;
  frameAxes(orientationLocked, right, up);
  vec3 realCentre = centre + (inVertex[0].offset.x * right + inVertex[0].offset.y * up) * k;
  vec3 anchor = inVertex[0].pointA;

#if defined(LEADER_SYMBOL)
  float anchorDepth = abs(anchor.z);
  float sa = annotationScaleFactor(anchorDepth, state, scaleLocked);
  if (sa < uMinAnnotationScaleFactor) return;
  float halfSize = 12.0 * pixelSizeAt(anchorDepth) * uGlobalScaleFactor * sa;
  int symbol = int(inVertex[0].kind + 0.5);
  // Cells of the 96 x 96 shape image, in texels: x range, y range.
  vec4 cell = vec4(32.0, 64.0, 32.0, 64.0);
  if (symbol == 1) cell = vec4(0.0, 32.0, 64.0, 96.0);
  else if (symbol == 2) cell = vec4(0.0, 32.0, 0.0, 32.0);
  else if (symbol == 3) cell = vec4(64.0, 96.0, 0.0, 32.0);
  else if (symbol == 4 || symbol == 5) cell = vec4(64.0, 96.0, 64.0, 96.0);
  cell /= 96.0;
  vec3 planeNormal = orientationLocked ? normalize(cross(uViewRightInViewSpace, uViewUpInViewSpace)) : vec3(0.0, 0.0, 1.0);
  vec3 sideUp = up;
  vec3 sideRight = right;
  vec3 start = anchor;
  if (symbol == 3 || symbol >= 6) {
    // Arrow and triangle point along the leader, tip or base on the anchor.
    vec3 toward = realCentre - anchor;
    toward -= planeNormal * dot(toward, planeNormal);
    if (dot(toward, toward) > 0.0) {
      sideUp = normalize(toward);
      sideRight = normalize(cross(sideUp, planeNormal));
    }
    start = anchor + sideUp * halfSize;
  } else if (symbol == 5) {
    const float c = 0.70710678;
    vec3 r = c * (right + up);
    sideUp = c * (up - right);
    sideRight = r;
  }
  vec3 r = sideRight * halfSize;
  vec3 u = sideUp * halfSize;
  emitAt(start - r - u, cell.xz);
  emitAt(start + r - u, cell.yz);
  emitAt(start - r + u, cell.xw);
  emitAt(start + r + u, cell.yw);
  EndPrimitive();
#elif defined(MEASURE_LEADER)
  vec3 a = inVertex[0].pointA;
  vec3 b = inVertex[0].pointB;
  vec3 v = inVertex[0].direction;
  line(a, a + v);
  line(b, b + v);
  vec3 pa = closestOnLine(a, v, realCentre);
  vec3 pb = closestOnLine(b, v, realCentre);
  vec3 along = pb - pa;
  float length = sqrt(dot(along, along));
  if (length <= 0.0) return;
  along /= length;
  float extension = 2.0 * 15.0 * pixelSizeAt(depth) * uGlobalScaleFactor * s;
  // The dimension line from its far end through its near end to the centre.
  bool aNear = dot(realCentre - pa, realCentre - pa) <= dot(realCentre - pb, realCentre - pb);
  vec3 nearEnd = aNear ? pa - along * extension : pb + along * extension;
  vec3 farEnd = aNear ? pb + along * extension : pa - along * extension;
  emitAt(farEnd, vec2(0.0));
  emitAt(nearEnd, vec2(0.0));
  emitAt(realCentre, vec2(0.0));
  EndPrimitive();
  if (s < uMinAnnotationScaleFactor) return;
  int arrows = int(inVertex[0].kind + 0.5);
  bool firstIn = arrows == 0 || arrows == 2;
  bool secondIn = arrows == 0 || arrows == 3;
  float side = 15.0 * pixelSizeAt(depth) * uGlobalScaleFactor * s;
  vec3 normal = normalize(cross(along, vec3(0.0, 0.0, 1.0)));
  if (dot(normal, normal) <= 0.0) normal = up;
  const float c15 = 0.96592583, s15 = 0.25881905;
  // An arrow points inwards when its tip is on the projection and it opens
  // towards the other end.
  vec3 d1 = firstIn ? along : -along;
  vec3 d2 = secondIn ? -along : along;
  emitAt(pa + (d1 * c15 + normal * s15) * side, vec2(0.0));
  emitAt(pa, vec2(0.0));
  emitAt(pa + (d1 * c15 - normal * s15) * side, vec2(0.0));
  EndPrimitive();
  emitAt(pb + (d2 * c15 + normal * s15) * side, vec2(0.0));
  emitAt(pb, vec2(0.0));
  emitAt(pb + (d2 * c15 - normal * s15) * side, vec2(0.0));
  EndPrimitive();
#else
  line(realCentre, anchor);
#endif
}

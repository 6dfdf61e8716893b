#version 330 compatibility
// Edges of the visible surfaces, from view-space positions and normals:
// silhouettes against the background, creases where neighbouring normals part
// by more than 30 degrees (cos = 0.866), and depth jumps larger than what the
// pixel's own plane explains at its distance. EH_BASIC paints them over the
// incoming image, EH_EDGE_AND_FLAT over a flat grey.
#ifdef LIGHTING_DATA
LIGHTING_DATA_DECLARE_INTERFACE
#endif
uniform float pixelViewSizeAtNear;
uniform vec2 nearFar;
uniform vec2 viewportInv;
uniform vec3 edgeColor;
in vec2 texCoord;
out vec4 fragColor;

#ifdef LIGHTING_DATA
vec3 preparedNormal(vec2 t)
{
  vec3 n = normalize(getNormal(t));
  return n.z > 0.0 ? -n : n;
}

// Whether the neighbour at distance d from C lies farther than twice the
// distance at which the ray through the offset point meets C's plane.
bool jumps(vec3 C, vec3 NC, vec3 offset, float d)
{
  vec3 direction = normalize(offset);
  float facing = dot(NC, direction);
  if (facing == 0.0) return false;
  float e = length((dot(NC, C) / facing) * direction - C);
  return abs(NC.z) > 0.0 && d >= e * 2.0 / abs(NC.z);
}

bool isEdge(vec2 t)
{
  float ix = viewportInv.x, iy = viewportInv.y;
  vec3 C = getReconstructedDepth(t);
  vec3 L = getReconstructedDepth(t - vec2(ix, 0.0));
  vec3 R = getReconstructedDepth(t + vec2(ix, 0.0));
  vec3 U = getReconstructedDepth(t + vec2(0.0, iy));
  vec3 D = getReconstructedDepth(t - vec2(0.0, iy));
  if (C.z == 0.0) return false;
  if (L.z == 0.0 || R.z == 0.0 || U.z == 0.0 || D.z == 0.0) return true;
  vec3 NC = preparedNormal(t);
  vec3 NL = preparedNormal(t - vec2(ix, 0.0));
  vec3 NU = preparedNormal(t + vec2(0.0, iy));
  if (min(dot(NC, NL), dot(NC, NU)) <= 0.866) return true;
  float s = pixelViewSizeAtNear * C.z / nearFar.x;
  return jumps(C, NC, C + vec3(-s, 0.0, 0.0), length(L - C)) || jumps(C, NC, C + vec3(0.0, s, 0.0), length(U - C));
}
#endif

void main()
{
#ifdef LIGHTING_DATA
#ifdef EH_EDGE_AND_FLAT
  vec4 base = vec4(0.85, 0.83, 0.83, 1.0);
#else
  vec4 base = getIn(texCoord);
#endif
  fragColor = mix(base, vec4(edgeColor, 1.0), isEdge(texCoord) ? 1.0 : 0.0);
#else
  fragColor = vec4(0.80, 0.36, 0.07, 1.0);
#endif
}

#version 330 compatibility
// Edge smoothing by fast approximate anti-aliasing on the final image:
// find the local edge from the lumas around the pixel, search along it for
// its two ends, estimate from them how much of the pixel lies on the other
// side, and blend with that neighbour (and a little with the 3 x 3 average).
// Colours are blended premultiplied by their alpha.
#ifdef LIGHTING_DATA
LIGHTING_DATA_DECLARE_INTERFACE
#else
uniform sampler2D LightingTexture0;
#define getIn(pTexCoord) (texture(LightingTexture0, pTexCoord))
#define getInTexel(pPixel) (texelFetch(LightingTexture0, pPixel, 0))
#endif
uniform float rt_w;
uniform float rt_h;
uniform float FXAA_REDUCE_MUL;
in vec2 texCoord;
in vec2 shiftedTexCoord;
out vec4 fragColor;

float luma(vec4 c) { return 1.963 * c.g + c.r; }
vec4 premultiply(vec4 c) { return vec4(c.rgb * c.a, c.a); }
vec4 fetch(vec2 p) { return getIn(p); }
float lumaAt(vec2 p) { return luma(fetch(p)); }

vec4 smoothed(vec2 t)
{
  vec2 r = vec2(1.0 / rt_w, 1.0 / rt_h);
  vec4 M = fetch(t);
  vec4 N = fetch(t - vec2(0.0, r.y));
  vec4 S = fetch(t + vec2(0.0, r.y));
  vec4 E = fetch(t + vec2(r.x, 0.0));
  vec4 W = fetch(t - vec2(r.x, 0.0));
  float lM = luma(M), lN = luma(N), lS = luma(S), lE = luma(E), lW = luma(W);
  float lo = min(lM, min(min(lN, lS), min(lE, lW)));
  float hi = max(lM, max(max(lN, lS), max(lE, lW)));
  float range = hi - lo;
  if (range < max(1.0 / 8.0, hi / 8.0)) return premultiply(M);

  float blend = min(0.75, max(0.0, abs(lM - (lN + lS + lW + lE) / 4.0) / range - 0.25));
  vec4 NE = fetch(t + vec2(r.x, -r.y));
  vec4 NW = fetch(t + vec2(-r.x, -r.y));
  vec4 SE = fetch(t + vec2(r.x, r.y));
  vec4 SW = fetch(t + vec2(-r.x, r.y));
  vec4 average = (M + N + S + E + W + NE + NW + SE + SW) / 9.0;
  float lNE = luma(NE), lNW = luma(NW), lSE = luma(SE), lSW = luma(SW);
  float vertical = abs(lNW / 4.0 - lN / 2.0 + lNE / 4.0) + abs(lW / 2.0 - lM + lE / 2.0) +
                   abs(lSW / 4.0 - lS / 2.0 + lSE / 4.0);
  float horizontal = abs(lNW / 4.0 - lW / 2.0 + lSW / 4.0) + abs(lN / 2.0 - lM + lS / 2.0) +
                     abs(lNE / 4.0 - lE / 2.0 + lSE / 4.0);
  bool horizontalEdge = horizontal > vertical;

  vec4 edge = horizontalEdge ? vec4(lN, lS, 0.0, -r.y) : vec4(lW, lE, -r.x, 0.0);
  float g0 = abs(edge.x - lM), g1 = abs(edge.y - lM);
  bool side0 = g0 >= g1;
  vec4 K = horizontalEdge ? (side0 ? N : S) : (side0 ? W : E);
  vec2 o = r + edge.zw;
  float reference = edge.x;
  if (!side0) {
    reference = edge.y;
    g0 = g1;
    edge.zw = -edge.zw;
  }
  reference = (reference + lM) / 2.0;
  g0 = g0 / 4.0;
  float limit = g0 / 2.0;

  // The two ends of the edge, two texels at a time. The loops stop once
  // both ends are found: the steps left would change nothing, and the
  // rasteriser runs a loop as long as one of its pixels is still in it.
  vec2 b = t + edge.zw / 2.0;
  vec2 p0 = b + o / 2.0, p1 = b - o / 2.0;
  float index0 = 0.5, index1 = -0.5;
  float end0 = reference, end1 = reference;
  bool done0 = false, done1 = false;
  for (int i = 0; i < 8; ++i) {
    if (done0 && done1) break;
    if (!done0) {
      p0 -= 2.0 * o;
      index0 -= 2.0;
      end0 = lumaAt(p0);
      done0 = abs(end0 - reference) >= limit;
    }
    if (!done1) {
      p1 += 2.0 * o;
      index1 += 2.0;
      end1 = lumaAt(p1);
      done1 = abs(end1 - reference) >= limit;
    }
  }
  if (done0 && abs(lumaAt(p0 + o / 2.0) - reference) >= g0) index0 += 1.0;
  if (done1 && abs(lumaAt(p1 - o / 2.0) - reference) >= g0) index1 -= 1.0;

  M = premultiply(M);
  average = premultiply(average);
  K = premultiply(K);

  bool mid = lM < reference;
  bool split0 = mid == (end0 < reference);
  bool split1 = mid == (end1 < reference);
  float h0 = 0.5, h1 = 0.5, director = 0.0;
  if (index1 - index0 < 3.5 && split0 != split1) {
    // A short edge that turns: follow the diagonal it turns into.
    bool found0 = index0 < -1.0, found1 = index1 > 1.0;
    director = split1 ? 1.0 : -1.0;
    index0 = -0.5;
    index1 = 0.5;
    p0 = b - o / 2.0;
    p1 = b + o / 2.0;
    float reference0 = lumaAt(p0), reference1 = lumaAt(p1);
    vec2 step = split1 ? o + edge.zw : o - edge.zw;
    bool open0 = !found0, open1 = !found1;
    float last0 = reference0, last1 = reference1;
    for (int i = 0; i < 7; ++i) {
      if (!open0 && !open1) break;
      if (open0) {
        p0 -= step;
        index0 -= 1.0;
        h0 -= director;
        last0 = lumaAt(p0);
        open0 = abs(last0 - reference0) < limit;
      }
      if (open1) {
        p1 += step;
        index1 += 1.0;
        h1 += director;
        last1 = lumaAt(p1);
        open1 = abs(last1 - reference1) < limit;
      }
    }
    if (!found0 && (((last0 < reference0) == mid) == split0)) index0 += 1.0;
    if (!found1 && (((last1 < reference1) == mid) == split1)) index1 -= 1.0;
  } else {
    h0 += split0 ? 0.5 : -0.5;
    h1 += split1 ? 0.5 : -0.5;
  }

  float ratio0 = clamp((-index0 - 1.0) / 15.0, 0.0, 1.0);
  float ratio1 = clamp((index1 - 1.0) / 15.0, 0.0, 1.0);
  h0 += ratio0 * (director * index0 + 0.5 - h0);
  h1 += ratio1 * (director * index1 + 0.5 - h1);

  // Two ends at one index give no slope.
  float span = index1 - index0;
  float A = abs(span) > 1e-6 ? (h1 - h0) / span : 0.0;
  float B = (h1 + h0 - A * (index0 + index1)) / 2.0;
  float e0 = B - A / 2.0, e1 = B + A / 2.0;
  if (e0 > 0.5 && e1 > 0.5) return M + (average - M) * blend;
  float delta = (1.0 - e0 - e1) / 2.0;
  if ((e0 <= 0.5) != (e1 <= 0.5)) {
    float lower = min(e0, e1), higher = max(e0, e1);
    delta = (0.5 - lower) * (0.5 - lower) / (2.0 * (higher - lower));
  }
  vec4 result = M + (K - M) * delta;
  return result + (average - result) * blend;
}

vec4 unpremultiplied(vec4 result) { return result.a > 0.0 ? vec4(result.rgb / result.a, result.a) : result; }

#ifdef EDGE_MARKS
// The first of the pass's two draws: every pixel gets what the whole
// program gives a pixel without an edge, and the depth 0 where the lumas
// around it may hold one (1 elsewhere). The test is a little wider than the
// program's own, which alone decides near its threshold: the program then
// runs only where the depth is 0. Its samples lie on texel centres, where
// the filtered read is the texel itself: they are fetched unfiltered, the
// neighbours past the border clamped to it as the filtered read does.
vec4 texelAt(ivec2 p)
{
  return getInTexel(clamp(p, ivec2(0), ivec2(int(rt_w) - 1, int(rt_h) - 1)));
}

void main()
{
  if (FXAA_REDUCE_MUL > 2.0 || shiftedTexCoord.x > 1e30) discard;
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 M = texelAt(p);
  float lM = luma(M), lN = luma(texelAt(p - ivec2(0, 1))), lS = luma(texelAt(p + ivec2(0, 1)));
  float lE = luma(texelAt(p + ivec2(1, 0))), lW = luma(texelAt(p - ivec2(1, 0)));
  float lo = min(lM, min(min(lN, lS), min(lE, lW)));
  float hi = max(lM, max(max(lN, lS), max(lE, lW)));
  gl_FragDepth = hi - lo < 0.99 * max(1.0 / 8.0, hi / 8.0) ? 1.0 : 0.0;
  fragColor = unpremultiplied(premultiply(M));
}
#else
void main()
{
  // Keeps the classic variant's tuning values in the program, where they can
  // be inspected; never true, as both are reciprocals of whole numbers.
  if (FXAA_REDUCE_MUL > 2.0 || shiftedTexCoord.x > 1e30) discard;
  fragColor = unpremultiplied(smoothed(texCoord));
}
#endif

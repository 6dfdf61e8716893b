#version 330 compatibility
// Ambient occlusion from view-space positions and normals: taps on a Poisson
// disk, turned per pixel by a hash of its window coordinates, weigh how much
// each neighbour lies above the surface (its direction against the normal,
// less a bias) and fade with its distance; the value darkens the incoming
// image ("OutTexture").
#include "FX/PostProcess/SSAO/composeSSAO.inc"
#ifdef LIGHTING_DATA
LIGHTING_DATA_DECLARE_INTERFACE
#endif
uniform vec2 viewportInv;
uniform float sample_rad;
uniform float intensity;
uniform float scale;
uniform float bias;
uniform float sceneUnit;
in vec2 texCoord;
out vec4 fragColor;

// Quality level 1: 14 taps.
const int kTaps = 14;
const vec2 kPattern[kTaps] = vec2[](vec2(-0.069612, 0.411482), vec2(-0.292520, -0.679250), vec2(-0.739616, -0.007600),
                                    vec2(0.398114, 0.060884), vec2(0.315164, -0.796136), vec2(0.949584, -0.067598),
                                    vec2(0.160986, 0.965270), vec2(-0.785028, 0.414288), vec2(-0.453170, 0.836420),
                                    vec2(0.016388, -0.306192), vec2(0.485214, -0.400190), vec2(0.459944, 0.659780),
                                    vec2(-0.669362, -0.473556), vec2(-0.275308, 0.005646));

float rotation()
{
  uvec2 pixel = uvec2(gl_FragCoord.xy);
  uint s0 = pixel.x * 3735928559u + 195951310u;
  uint s1 = pixel.y * 195951310u + 3735928559u;
  uint seed = ((s0 << 16u) | (s0 >> 16u)) ^ s1;
  seed = seed * 1664525u + 1013904223u;
  return float(seed) * 2.32830644e-10 * 6.28318531;
}

void main()
{
#ifdef LIGHTING_DATA
  vec3 p = getReconstructedDepth(texCoord);
  // Nothing was drawn here: nothing to occlude.
  if (p.z == 0.0) {
    fragColor = composeSSAO(getIn(texCoord), 0.0);
    return;
  }
  vec3 n = normalize(getNormal(texCoord));
  float angle = rotation();
  mat2 turn = mat2(cos(angle), sin(angle), -sin(angle), cos(angle));
  float rad = max(1.0, sample_rad * sceneUnit / p.z);
  float sum = 0.0;
  for (int i = 0; i < kTaps; ++i) {
    vec3 diff = getReconstructedDepth(texCoord + (turn * kPattern[i]) * rad * viewportInv) - p;
    float dist = length(diff);
    // A tap on the pixel's own texel says nothing (and would divide by 0).
    if (dist < 1e-6) continue;
    float d = dist * scale / sceneUnit;
    sum += max(0.0, dot(n, diff / dist) - bias) * (1.0 / (1.0 + d));
  }
  float ao = min(1.0, sum / float(kTaps) * intensity);
  fragColor = composeSSAO(getIn(texCoord), ao);
#else
  fragColor = vec4(1.0, 0.0, 0.0, 1.0);
#endif
}

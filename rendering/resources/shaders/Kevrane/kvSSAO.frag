#version 330 compatibility
// Ambient occlusion of the streamed build: 64 taps of a fixed disk, turned
// per pixel by a hash of its window coordinates, weigh how far each
// neighbour lies above the surface and fade with its distance; the value
// darkens the incoming image ("OutTexture"). Instances still shown in low
// definition get none, except in screenshots (SCREENSHOT_HD_MODE), where
// everything is in high definition.
#include "Kevrane/kvInstanceId.inc"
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

const int ST_HIDELOWDEF = 64;
const int kTaps = 64;
// Sunflower spiral: point i at radius sqrt((i + 0.5) / 64), turned by the
// golden angle from the previous one.
const vec2 kDisk[kTaps] = vec2[](
    vec2(0.088388, 0.000000), vec2(-0.112886, 0.103413), vec2(0.017279, -0.196886), vec2(0.142286, 0.185586),
    vec2(-0.261112, -0.046187), vec2(0.247348, -0.157342), vec2(-0.082733, 0.307763), vec2(-0.157781, -0.303797),
    vec2(0.342321, 0.125015), vec2(-0.356128, 0.147004), vec2(0.171677, -0.366864), vec2(0.126865, 0.404466),
    vec2(-0.382373, -0.221593), vec2(0.448567, -0.098616), vec2(-0.273753, 0.389386), vec2(-0.063243, -0.488045),
    vec2(0.388252, 0.327220), vec2(-0.522466, 0.021606), vec2(0.381099, -0.379244), vec2(-0.025497, 0.551396),
    vec2(-0.362617, -0.434536), vec2(0.574425, 0.077288), vec2(-0.486709, 0.338640), vec2(0.132997, -0.591185),
    vec2(0.307615, 0.536829), vec2(-0.601358, -0.191850), vec2(0.584143, -0.269889), vec2(-0.253065, 0.604686),
    vec2(-0.225855, -0.627935), vec2(0.600976, 0.315856), vec2(-0.667533, 0.175960), vec2(0.379431, -0.590102),
    vec2(0.120699, 0.702313), vec2(-0.572008, -0.442995), vec2(0.731702, -0.060620), vec2(-0.505760, 0.546712),
    vec2(0.003684, -0.755181), vec2(0.514305, 0.566946), vec2(-0.772295, -0.071576), vec2(0.625787, -0.474950),
    vec2(-0.142381, 0.782650), vec2(-0.428884, -0.681539), vec2(0.785920, 0.215388), vec2(-0.733486, 0.376413),
    vec2(0.289862, -0.781852), vec2(0.317911, 0.780942), vec2(-0.770264, -0.365042), vec2(0.823263, -0.253821),
    vec2(-0.440157, 0.751049), vec2(-0.184643, -0.859851), vec2(0.724177, 0.514422), vec2(-0.890157, 0.110939),
    vec2(0.587054, -0.689695), vec2(0.033320, 0.913689), vec2(-0.647727, -0.657276), vec2(0.930014, 0.047552),
    vec2(-0.724323, 0.598472), vec2(0.130975, -0.938767), vec2(0.542205, 0.787449), vec2(-0.939649, -0.216211),
    vec2(0.845937, -0.479274), vec2(-0.302492, 0.932436), vec2(-0.410097, -0.899101), vec2(0.916976, 0.389028));

float rotation()
{
  uvec2 pixel = uvec2(gl_FragCoord.xy);
  uint s0 = pixel.x * 3735928559u + 195951310u;
  uint s1 = pixel.y * 195951310u + 3735928559u;
  uint seed = ((s0 << 16u) | (s0 >> 16u)) ^ s1;
  seed = seed * 1664525u + 1013904223u;
  return float(seed) * 2.32830644e-10 * 6.28318531;
}

#ifdef LIGHTING_DATA
int stateOf(float id)
{
  if (id < 0.0) return 0;
  vec2 size = max(getOtfStateTableSize(), vec2(1.0));
  float index = floor(id + 0.5);
  vec2 texel = vec2(mod(index, size.x), floor(index / size.x));
  return int(getOtfStateTable((texel + 0.5) / size) * 255.0 + 0.4);
}
#endif

void main()
{
#ifdef LIGHTING_DATA
  vec3 p = getReconstructedDepth(texCoord);
  vec3 g = getNormal(texCoord);
  // Background, a position that is not a number, or a degenerate surface
  // without a normal: no occlusion rather than a NaN in the frame.
  if (p.z == 0.0 || isinf(p.z) || isnan(p.z) || !(dot(g, g) > 0.0)) {
    fragColor = composeSSAO(getIn(texCoord), 0.0);
    return;
  }
  vec3 n = normalize(g);
  float angle = rotation();
  mat2 turn = mat2(cos(angle), sin(angle), -sin(angle), cos(angle));
  float radius = max(1.0, sample_rad * sceneUnit / p.z);
  float sum = 0.0;
  for (int i = 0; i < kTaps; ++i) {
    vec3 d = getReconstructedDepth(texCoord + (turn * kDisk[i]) * radius * viewportInv) - p;
    float dist = length(d);
    // A tap on the pixel's own position has no direction; one on a
    // non-finite neighbour has no distance.
    if (!(dist >= 1e-6) || isinf(dist)) continue;
    sum += max(0.0, dot(n, d / dist) - bias) * (1.0 / (1.0 + dist * scale / sceneUnit));
  }
  float ao = min(1.0, sum / float(kTaps) * intensity);
#ifndef SCREENSHOT_HD_MODE
  if ((stateOf(kvInstanceId(getInstanceID(texCoord))) & ST_HIDELOWDEF) == 0) ao = 0.0;
#endif
  fragColor = composeSSAO(getIn(texCoord), ao);
#else
  fragColor = vec4(1.0, 0.0, 0.0, 1.0);
#endif
}

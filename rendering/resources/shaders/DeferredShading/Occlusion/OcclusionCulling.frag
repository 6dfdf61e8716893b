#version 330 compatibility
// The box against the pyramid level chosen by its size: visible when its
// nearest depth is not behind the farthest depth under its four corners.
// A box across the near plane is visible without the test. With LIGHT, a
// light is visible only when some surface under its box also lies behind
// the light's centre.
uniform sampler2D uDepthPyramid0;
uniform sampler2D uDepthPyramid1;
uniform sampler2D uDepthPyramid2;
uniform sampler2D uDepthPyramid3;
uniform sampler2D uDepthPyramid4;
uniform sampler2D uDepthPyramid5;
uniform sampler2D uDepthPyramid6;
uniform sampler2D uDepthPyramid7;
#ifdef LIGHT
uniform mat4 InvProjMatrix;
uniform mat4 ViewMatrix;
#endif

flat in int vVisible;
flat in int vNearSide;
flat in float vOutput;
flat in vec4 vScreenBox;
flat in float vNearestDepth;
flat in float vLevel;
flat in vec3 vCentre;
out vec4 fragColor;

float level(int index, vec2 uv)
{
  if (index == 0) return texture(uDepthPyramid0, uv).r;
  if (index == 1) return texture(uDepthPyramid1, uv).r;
  if (index == 2) return texture(uDepthPyramid2, uv).r;
  if (index == 3) return texture(uDepthPyramid3, uv).r;
  if (index == 4) return texture(uDepthPyramid4, uv).r;
  if (index == 5) return texture(uDepthPyramid5, uv).r;
  if (index == 6) return texture(uDepthPyramid6, uv).r;
  return texture(uDepthPyramid7, uv).r;
}

void main()
{
  if (vVisible == 0)
  {
    fragColor = vec4(0.0);
    return;
  }
  if (vNearSide == 0)
  {
    fragColor = vec4(vOutput, 0.0, 0.0, 0.0);
    return;
  }
  int index = int(floor(vLevel + 0.4));
  if (index < 0 || index > 6)
    index = 7;
  vec2 corners[4] = vec2[4](vScreenBox.xy, vScreenBox.zy, vScreenBox.xw, vScreenBox.zw);
  float samples[4];
  float farthest = 0.0;
  for (int i = 0; i < 4; ++i)
  {
    samples[i] = level(index, corners[i]);
    farthest = max(farthest, samples[i]);
  }
  bool visible = vNearestDepth <= farthest;
#ifdef LIGHT
  if (visible)
  {
    float centreDepth = (ViewMatrix * vec4(vCentre, 1.0)).z;
    int behind = 0;
    for (int i = 0; i < 4; ++i)
    {
      vec4 v = InvProjMatrix * (2.0 * (vec4(corners[i], samples[i], 1.0) - 0.5));
      float q = v.z / v.w;
      vec4 point = q * vec4(v.x, v.y, 1.0, 1.0);
      if (point.z > centreDepth)
        ++behind;
    }
    visible = behind > 0;
  }
#endif
  fragColor = vec4(visible ? vOutput : 0.0, 0.0, 0.0, 0.0);
}

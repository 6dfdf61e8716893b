#version 330 compatibility
// The ambient term of every pixel: the ambient colour, the environment
// reflected about the normal at a level of detail from the gloss, and the
// self-illumination; pixels where nothing was drawn (P.z = 0) keep their
// colour with the background's alpha.
#ifdef LIGHTING_DATA
LIGHTING_DATA_DECLARE_INTERFACE
#endif
uniform samplerCube CubeMap;
uniform sampler2D DepthMap;
uniform float MipNumber;
uniform mat4 ViewMatrix;
uniform vec3 Ambiant;
uniform float uBGAlpha;
in vec2 texCoord;
out vec4 fragColor;

void main()
{
#ifndef LIGHTING_DATA
  fragColor = vec4(1.0, 0.0, 0.0, 1.0);
#else
  vec2 t = texCoord;
  vec3 P = texture(DepthMap, t).xyz;
  vec3 C = getColor(t);
  if (P.z == 0.0)
  {
    fragColor = vec4(C, uBGAlpha);
    return;
  }
  vec3 N = getNormal(t);
  float SI = getSI(t);
  float s = getShininess(t);
  vec3 S = getSpecular(t);
  float gloss = s * 0.01;
  vec3 v = normalize(-P);
  float vn = clamp(dot(N, v), 0.0, 1.0);
  float schlick = pow(1.0 - vn, 5.0);
  vec3 spec = S + (max(vec3(gloss), S) - S) * schlick;
  vec3 R = reflect(v, (ViewMatrix * vec4(N, 0.0)).xyz);
  vec3 env = spec * textureLod(CubeMap, R, (1.0 - gloss) * MipNumber).rgb;
  fragColor = vec4(SI * C + (1.0 - SI) * (Ambiant * C + env), 1.0);
#endif
}

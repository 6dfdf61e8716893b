#version 330 compatibility
// The occlusion image over the incoming colour: darkened plainly, or (with
// INCRUSTATION_MODE) by a soft-light blend in byte arithmetic, then mixed
// in by "Opacity".
#ifdef LIGHTING_DATA
LIGHTING_DATA_DECLARE_INTERFACE
#endif
uniform sampler2D SSAOMap;
uniform float Opacity;
in vec2 texCoord;
out vec4 fragColor;

vec3 mulRaw(vec3 x, vec3 y)
{
  vec3 u = x * y + 128.0;
  return u / 256.0 + u;
}

vec3 mul(vec3 x, vec3 y) { return mulRaw(x, y) / 256.0; }

void main()
{
#ifdef LIGHTING_DATA
  vec4 c = getIn(texCoord);
  vec4 a = texture(SSAOMap, texCoord);
#ifdef INCRUSTATION_MODE
  vec3 A = c.rgb * 255.0;
  vec3 B = (vec3(1.0) - a.rgb) / 2.0 * 255.0;
  vec3 M = mul(A, B);
  vec3 T = vec3(255.0) - mul(vec3(255.0) - A, vec3(255.0) - B);
  vec4 result = vec4((mulRaw(vec3(255.0) - A, M) + mulRaw(A, T)) * 0.0000153186328125, 1.0);
#else
  vec4 result = vec4(c.rgb * (vec3(1.0) - a.rgb), 1.0);
#endif
  fragColor = mix(c, result, Opacity);
#else
  fragColor = vec4(1.0, 0.0, 0.0, 1.0);
#endif
}

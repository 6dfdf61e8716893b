#version 330 compatibility
in vec3 vertexPosition;
in vec2 vertexTCoord0;
uniform float rt_w;
uniform float rt_h;
uniform float FXAA_SUBPIX_SHIFT;
out vec2 texCoord;
// Read only by the classic variant, which this program does not build.
out vec2 shiftedTexCoord;

void main()
{
  texCoord = vertexTCoord0;
  shiftedTexCoord = vertexTCoord0 - vec2(1.0 / rt_w, 1.0 / rt_h) * (0.5 + FXAA_SUBPIX_SHIFT);
  gl_Position = vec4(vertexPosition.xy, 0.0, 1.0);
}

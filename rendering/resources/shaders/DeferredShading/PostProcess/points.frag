#version 330 compatibility
uniform sampler2D DepthTexture;
uniform vec2 InvDepthSize;
uniform vec3 PointColorVisible;
uniform vec3 PointColorHided;
flat in float pointDepth;
out vec4 fragColor;

void main()
{
  float scene = texture(DepthTexture, gl_FragCoord.xy * InvDepthSize).r;
  fragColor = vec4(pointDepth > scene ? PointColorHided : PointColorVisible, 1.0);
}

#version 330 compatibility
// The line styles, chosen by defines: DASH (dashed), DASH_DEPTH (dashed
// where hidden behind the G-buffer, solid where seen), BACK_FACED (faint
// where the line lies on the far side of its parent's centre), DEPTH_CULLED
// (hidden fragments dropped) and VERTEX_COLOR (with DEPTH_CULLED, the
// vertices' colours). Without a define: plain.
#include "DeferredShading/PostProcess/sceneDepth.inc"
uniform vec4 edgeColor;
uniform vec4 lineCenter;
in vec4 fullPosition;
in vec3 viewPosition;
in vec4 vertexColor;
in float distance;
out vec4 fragColor;

bool dashGap()
{
  return mod(floor(distance * 100.0), 2.0) == 1.0;
}

void main()
{
  vec4 color = vec4(edgeColor.rgb, 1.0);
#if defined(DASH)
  if (dashGap()) discard;
#elif defined(DASH_DEPTH)
  float scene = sceneDepth();
  if (scene < 1.0 && windowDepth(fullPosition) > scene && dashGap()) discard;
#elif defined(BACK_FACED)
  if (dot(normalize(viewPosition - lineCenter.xyz), normalize(viewPosition)) > 0.01) {
    float grey = (edgeColor.r + 2.0 * edgeColor.g + edgeColor.b) * 0.75;
    color = vec4(vec3(grey) + (edgeColor.rgb - vec3(grey)) * 0.25, 0.2);
  }
#elif defined(DEPTH_CULLED)
  float scene = 2.0 * sceneDepth() - 1.0;
  if (scene > -1.0 && scene < 1.0 && fullPosition.z / fullPosition.w > scene) discard;
#ifdef VERTEX_COLOR
  color = vertexColor;
#endif
#endif
  fragColor = color;
}

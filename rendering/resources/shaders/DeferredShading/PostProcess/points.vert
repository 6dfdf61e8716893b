#version 330 compatibility
// Drawn on the near plane, so no scene geometry hides the point; whether it
// is hidden is decided against the G-buffer with its true depth.
in vec3 vertexPosition;
uniform mat4 TransMatrix;
uniform float PointWidth;
flat out float pointDepth;

void main()
{
  vec4 clip = TransMatrix * vec4(vertexPosition, 1.0);
  pointDepth = 0.5 * clip.z / clip.w + 0.5;
  gl_PointSize = PointWidth;
  gl_Position = vec4(clip.xy, -clip.w, clip.w);
}

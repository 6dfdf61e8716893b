#version 330 compatibility
// Writes depth only; the colour targets are masked by the pass.
out vec4 fragColor;

void main()
{
  fragColor = vec4(0.0);
}

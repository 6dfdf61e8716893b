#version 330 compatibility
// Only the samples that pass the depth test count; the colour is unused.
out vec4 fragColor;

void main()
{
  fragColor = vec4(1.0);
}

#version 330 compatibility
// One unit per covering fragment, summed by additive blending: sixteen
// layers saturate.
out vec4 fragColor;

void main()
{
  fragColor = vec4(1.0 / 16.0);
}

#version 330 compatibility
// One flat colour: the test pipeline's drawing shows where it landed.
uniform vec4 testColor;
out vec4 fragColor;

void main()
{
  fragColor = testColor;
}

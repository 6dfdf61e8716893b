#version 330 compatibility
uniform vec4 diffuseMat;
out vec4 fragColor;

void main()
{
  fragColor = diffuseMat;
}

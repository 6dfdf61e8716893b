#version 150
out vec4 edgeColor;

void main()
{
  edgeColor = vec4(1.0);
}

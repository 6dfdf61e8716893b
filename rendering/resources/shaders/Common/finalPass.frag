#version 330 compatibility
uniform sampler2D DiffuseMap;
in vec2 texCoord;
out vec4 fragColor;

void main()
{
  fragColor = texture(DiffuseMap, texCoord);
}

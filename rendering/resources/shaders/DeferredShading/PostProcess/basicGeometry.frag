#version 330 compatibility
// Headlight shading: the normal is in normalised device space, where the eye
// looks down +Z.
uniform vec3 edgeColor;
in vec3 normal;
out vec4 fragColor;

void main()
{
  float light = length(normal) > 0.0 ? max(0.0, dot(normalize(normal), vec3(0.0, 0.0, -1.0))) : 0.0;
  fragColor = vec4(edgeColor * light, 1.0);
}

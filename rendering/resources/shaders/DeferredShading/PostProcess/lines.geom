#version 330 compatibility
// Each segment as it is, with the distance from its start in normalised
// screen units, so that dashes keep their length on the screen.
layout(lines) in;
layout(line_strip, max_vertices = 2) out;
in vec4 vFull[];
in vec3 vView[];
in vec4 vColor[];
out vec4 fullPosition;
out vec3 viewPosition;
out vec4 vertexColor;
out float distance;

void main()
{
  vec2 start = gl_in[0].gl_Position.xy / gl_in[0].gl_Position.w;
  vec2 end = gl_in[1].gl_Position.xy / gl_in[1].gl_Position.w;
  float lengths[2] = float[2](0.0, length(end - start));
  for (int i = 0; i < 2; ++i) {
    gl_Position = gl_in[i].gl_Position;
    fullPosition = vFull[i];
    viewPosition = vView[i];
    vertexColor = vColor[i];
    distance = lengths[i];
    EmitVertex();
  }
  EndPrimitive();
}

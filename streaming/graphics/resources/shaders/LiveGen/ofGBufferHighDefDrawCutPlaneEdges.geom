#version 150
// Per triangle and enabled plane, the segment where the triangle crosses
// the plane, as a line in clip space.
layout(triangles) in;
layout(line_strip, max_vertices = 32) out;

uniform mat4 ViewMatrix;
uniform mat4 ProjMatrix;
uniform int CutPlaneQty;
uniform vec4 CutPlaneEqs[16];

in vec3 gWorld[];
flat in int gDropped[];

void main()
{
  if (gDropped[0] != 0)
    return;
  mat4 toClip = ProjMatrix * ViewMatrix;
  for (int i = 0; i < CutPlaneQty && i < 16; ++i)
  {
    float d[3];
    for (int k = 0; k < 3; ++k)
      d[k] = dot(vec4(gWorld[k], 1.0), CutPlaneEqs[i]);
    int found = 0;
    vec3 ends[2];
    for (int k = 0; k < 3; ++k)
    {
      int n = (k + 1) % 3;
      if ((d[k] < 0.0) != (d[n] < 0.0) && found < 2)
      {
        float t = d[k] / (d[k] - d[n]);
        ends[found] = mix(gWorld[k], gWorld[n], t);
        ++found;
      }
    }
    if (found == 2)
    {
      gl_Position = toClip * vec4(ends[0], 1.0);
      EmitVertex();
      gl_Position = toClip * vec4(ends[1], 1.0);
      EmitVertex();
      EndPrimitive();
    }
  }
}

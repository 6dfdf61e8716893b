#version 330 compatibility
// Positions given in clip space by immediate-mode vertices.
void main()
{
  gl_Position = gl_Vertex;
}

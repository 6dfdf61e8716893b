#version 130
// Each visible box adds a translucent red layer, so that overlapping boxes
// deepen the colour.
#ifndef ACCUMULATION_AMOUNT
#define ACCUMULATION_AMOUNT 0.2
#endif
out vec4 fragColor;

void main()
{
  fragColor = vec4(1.0, 0.0, 0.0, ACCUMULATION_AMOUNT);
}

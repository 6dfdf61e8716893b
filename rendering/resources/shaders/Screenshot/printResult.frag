#version 120
// The growing screenshot in the view: the preview letter-boxed into
// pAspectRatioCorrection (left, right, bottom, top in window pixels) on
// grey, and the current tile (pTileLocation: x1, y1, x2, y2) outlined by
// mixing its edges half and half with red.
uniform sampler2D outFBO;
uniform vec4 pAspectRatioCorrection;
uniform vec4 pTileLocation;

void main()
{
  vec2 p = gl_FragCoord.xy;
  vec4 box = pAspectRatioCorrection;
  vec4 colour = vec4(0.5, 0.5, 0.5, 1.0);
  if (p.x >= box.x && p.x < box.y && p.y >= box.z && p.y < box.w)
    colour.rgb = texture2D(outFBO, (p - box.xz) / vec2(box.y - box.x, box.w - box.z)).rgb;
  vec4 tile = pTileLocation;
  bool onSide = p.y > tile.y && p.y < tile.w && (abs(p.x - tile.x) < 0.8 || abs(p.x - tile.z) < 0.8);
  bool onTopOrBottom = p.x > tile.x && p.x < tile.z && (abs(p.y - tile.y) < 0.8 || abs(p.y - tile.w) < 0.8);
  if (onSide || onTopOrBottom)
    colour.rgb = mix(colour.rgb, vec3(1.0, 0.0, 0.0), 0.5);
  gl_FragColor = colour;
}

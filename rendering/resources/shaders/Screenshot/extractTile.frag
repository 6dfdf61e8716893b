#version 120
// The kept area of a padded screenshot tile, drawn onto the tile's place in
// the preview: pInTileData holds the kept size and corner as fractions of
// the padded tile.
uniform sampler2D outFBO;
uniform vec4 pInTileData;
varying vec2 texCoord;

void main()
{
  gl_FragColor = vec4(texture2D(outFBO, texCoord * pInTileData.xy + pInTileData.zw).rgb, 1.0);
}

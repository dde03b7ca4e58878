// Level 2.0 lighting of the terrain's tile layers: as lit20tex.frag, with the layer's alpha taken
// from its blend mask (MaskMap, unit 1), which lays a tile softly over the tiles below it. A layer of
// a tile without a mask carries no mask coordinates (all zero) and stays opaque.
uniform sampler2D BaseMap;
uniform sampler2D MaskMap;
uniform int TextureEnabled;
uniform sampler2DShadow TexUnitShadow;
uniform vec4 ShadowColor;
uniform int Shadowed;
uniform int FogMode;
varying vec4 ShadowCoord;
varying vec4 AmbientLight;
varying vec3 SunLight;
varying float FogFragCoord;

void main()
{
  vec3 Sun = SunLight;
  if (Shadowed == 1)
    Sun *= mix(ShadowColor.rgb, vec3(1.0), shadow2DProj(TexUnitShadow, ShadowCoord).r);
  vec4 Colour = vec4(AmbientLight.rgb + Sun, AmbientLight.a);
  if (TextureEnabled == 1)
    Colour *= texture2D(BaseMap, gl_TexCoord[0].st);
  if (any(notEqual(gl_TexCoord[1].st, vec2(0.0))))
    Colour.a *= texture2D(MaskMap, gl_TexCoord[1].st).a;
  float Fog = 1.0;
  if (FogMode == 1)
    Fog = clamp((gl_Fog.end - FogFragCoord) * gl_Fog.scale, 0.0, 1.0);
  else if (FogMode == 2)
    Fog = clamp(exp2(-gl_Fog.density * FogFragCoord * 1.442695), 0.0, 1.0);
  else if (FogMode == 3)
    Fog = clamp(exp2(-gl_Fog.density * gl_Fog.density * FogFragCoord * FogFragCoord * 1.442695), 0.0, 1.0);
  gl_FragColor = vec4(mix(gl_Fog.color.rgb, Colour.rgb, Fog), Colour.a);
}

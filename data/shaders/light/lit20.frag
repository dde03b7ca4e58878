// Level 2.0 lighting: the lit colour times the material's, darkened towards ShadowColor where the
// shadow texture says the light is blocked, with OpenGL's fog applied by hand.
uniform sampler2DShadow TexUnitShadow;
uniform vec4 ShadowColor;
uniform int Shadowed;
uniform int FogMode;
uniform int VertexColorEnabled;
uniform sampler2D BaseMap;
varying vec4 ShadowCoord;
varying vec4 Lit;
varying float FogFragCoord;

void main()
{
  vec4 Base = gl_FrontMaterial.diffuse;
  if (VertexColorEnabled == 1)
    Base = gl_Color;
  vec4 Colour = vec4(Base.rgb * Lit.rgb, Base.a);
  if (Shadowed == 1) {
    float Light = shadow2DProj(TexUnitShadow, ShadowCoord).r;
    Colour.rgb *= mix(ShadowColor.rgb, vec3(1.0), Light);
  }
  float Fog = 1.0;
  if (FogMode == 1)
    Fog = clamp((gl_Fog.end - FogFragCoord) * gl_Fog.scale, 0.0, 1.0);
  else if (FogMode == 2)
    Fog = clamp(exp2(-gl_Fog.density * FogFragCoord * 1.442695), 0.0, 1.0);
  else if (FogMode == 3)
    Fog = clamp(exp2(-gl_Fog.density * gl_Fog.density * FogFragCoord * FogFragCoord * 1.442695), 0.0, 1.0);
  gl_FragColor = vec4(mix(gl_Fog.color.rgb, Colour.rgb, Fog), Colour.a);
}

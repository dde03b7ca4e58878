// Level 2.0 lighting: the ambient light plus the sun's share, which the shadow texture darkens
// towards ShadowColor where the light is blocked, with OpenGL's fog applied by hand.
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
  float Fog = 1.0;
  if (FogMode == 1)
    Fog = clamp((gl_Fog.end - FogFragCoord) * gl_Fog.scale, 0.0, 1.0);
  else if (FogMode == 2)
    Fog = clamp(exp2(-gl_Fog.density * FogFragCoord * 1.442695), 0.0, 1.0);
  else if (FogMode == 3)
    Fog = clamp(exp2(-gl_Fog.density * gl_Fog.density * FogFragCoord * FogFragCoord * 1.442695), 0.0, 1.0);
  gl_FragColor = vec4(mix(gl_Fog.color.rgb, Colour.rgb, Fog), Colour.a);
}

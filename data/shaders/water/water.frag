// A scrolling normal map perturbs a fresnel blend of water colour and reflection.
uniform sampler2D waveMap, reflectionMap;
uniform vec4 deepColor, shallowColor;
uniform float reflectionAmount, waterAmount, fresnelPower, fresnelBias, hdrMultiplier, distFactor, bumpFactor;
uniform int FogEnabled;
varying vec3 eyeVector;
varying float alphaDepth;
varying float FogFragCoord;
void main()
{
  vec3 n = normalize(texture2D(waveMap, gl_TexCoord[1].xz).rgb + texture2D(waveMap, gl_TexCoord[2].xz).rgb - vec3(1.0, 1.0, 0.0));
  float k = distFactor / length(eyeVector);
  float facing = 1.0 + eyeVector.y * k * (0.1 - n.y * bumpFactor);
  float fresnel = clamp(fresnelBias + pow(max(facing, 0.0), fresnelPower), 0.0, 1.0);
  vec2 jitter = n.xy * k;
  jitter.y = abs(jitter.y);
  vec3 r = vec3(gl_TexCoord[0].x, gl_TexCoord[0].y, gl_TexCoord[0].w);
  r.xy -= jitter * r.z;
  vec4 reflection = texture2DProj(reflectionMap, r);
  reflection.rgb *= (reflection.r + reflection.g + reflection.b) * hdrMultiplier;
  vec4 water = mix(shallowColor, deepColor, facing) * waterAmount;
  reflection = mix(water, reflection, fresnel) * reflectionAmount;
  vec4 colour = vec4((water + reflection).rgb, alphaDepth);
  float fog = 1.0;
  if (FogEnabled == 1)
    fog = clamp((gl_Fog.end - FogFragCoord) * gl_Fog.scale, 0.0, 1.0);
  else if (FogEnabled == 2)
    fog = clamp(exp2(-gl_Fog.density * FogFragCoord * 1.442695), 0.0, 1.0);
  else if (FogEnabled == 3)
    fog = clamp(exp2(-(gl_Fog.density * FogFragCoord) * (gl_Fog.density * FogFragCoord) * 1.442695), 0.0, 1.0);
  gl_FragColor = vec4(mix(gl_Fog.color.rgb, colour.rgb, fog), colour.a);
}

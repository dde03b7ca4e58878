// Two summed sine waves displace the surface.
uniform vec4 eyePosition;
uniform float time, waveFreq, waveAmp, texScaleS, texScaleT;
uniform vec2 waveDir0, waveDir1;
uniform int FogEnabled;
varying vec3 eyeVector;
varying float alphaDepth;
varying float FogFragCoord;
void main()
{
  vec4 P = gl_Vertex;
  float f0 = waveFreq, a0 = waveAmp, f1 = 3.0 * waveFreq, a1 = 0.33 * waveAmp;
  P.y += a0 * sin(dot(waveDir0, P.xz) * f0 + time * 0.5);
  P.y += a1 * sin(dot(waveDir1, P.xz) * f1 + time * 1.7);
  gl_TexCoord[0] = gl_TextureMatrix[0] * P;
  gl_TexCoord[1] = P * texScaleS + time * 0.02;
  gl_TexCoord[2] = P * texScaleT + time * 0.02;
  eyeVector = P.xyz - eyePosition.xyz;
  gl_Position = gl_ModelViewProjectionMatrix * P;
  FogFragCoord = length(gl_Position);
  alphaDepth = gl_Color.r;
}

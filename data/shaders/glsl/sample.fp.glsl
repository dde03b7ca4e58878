// The custom shader sample: the lit colour tinted towards moss green, darker at grazing light. It
// reads the ambient and the sun's share that every level 2.0 vertex program of the light shader
// writes, so it pairs with those as well as with its own vertex program.
varying vec4 AmbientLight;
varying vec3 SunLight;

void main()
{
  vec3 Moss = vec3(0.25, 0.85, 0.35);
  vec3 Lit = AmbientLight.rgb + SunLight;
  gl_FragColor = vec4(Moss * Lit * Lit, 1.0);
}

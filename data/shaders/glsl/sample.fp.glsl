// The custom shader sample: the lit colour tinted towards moss green, darker at grazing light.
varying vec4 Lit;

void main()
{
  vec3 Moss = vec3(0.25, 0.85, 0.35);
  gl_FragColor = vec4(Moss * Lit.rgb * Lit.rgb, 1.0);
}

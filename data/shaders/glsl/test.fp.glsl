// The settings dialog's graphics test: a lit, half-transparent surface.
varying float Light;

void main()
{
  gl_FragColor = vec4(vec3(0.8, 0.7, 0.5) * Light, 0.5);
}

// The settings dialog's graphics test: one light from the viewer, computed per vertex.
varying float Light;

void main()
{
  vec3 Normal = normalize(gl_NormalMatrix * gl_Normal);
  Light = abs(dot(Normal, vec3(0.0, 0.0, 1.0))) * 0.5 + 0.5;
  gl_Position = ftransform();
}

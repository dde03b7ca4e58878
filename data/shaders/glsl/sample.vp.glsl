// The custom shader sample: the sun (light 0) per vertex, as the level 2.0 lighting passes it on:
// the ambient and the sun's share apart, as the light shader's own programs give them, and their sum.
varying vec4 Lit;
varying vec4 AmbientLight;
varying vec3 SunLight;

void main()
{
  vec3 Normal = normalize(gl_NormalMatrix * gl_Normal);
  float Diffuse = max(dot(Normal, normalize(gl_LightSource[0].position.xyz)), 0.0);
  AmbientLight = gl_LightModel.ambient + gl_LightSource[0].ambient;
  SunLight = gl_LightSource[0].diffuse.rgb * Diffuse;
  Lit = AmbientLight + vec4(SunLight, 0.0);
  gl_FrontColor = gl_Color;
  gl_Position = ftransform();
}

// The custom shader sample: the sun (light 0) per vertex, as the level 2.0 lighting passes it on.
varying vec4 Lit;

void main()
{
  vec3 Normal = normalize(gl_NormalMatrix * gl_Normal);
  float Diffuse = max(dot(Normal, normalize(gl_LightSource[0].position.xyz)), 0.0);
  Lit = gl_LightModel.ambient + gl_LightSource[0].ambient + gl_LightSource[0].diffuse * Diffuse;
  gl_FrontColor = gl_Color;
  gl_Position = ftransform();
}

// Level 2.0 lighting: the sun (light 0) per vertex, the texture and, for the shadow lookup, the
// shadow texture's coordinates from the eye planes of unit 3.
varying vec4 ShadowCoord;
varying vec4 Lit;
varying float FogFragCoord;

void main()
{
  vec4 Eye = gl_ModelViewMatrix * gl_Vertex;
  vec3 Normal = normalize(gl_NormalMatrix * gl_Normal);
  float Diffuse = max(dot(Normal, normalize(gl_LightSource[0].position.xyz)), 0.0);
  Lit = gl_LightModel.ambient + gl_LightSource[0].ambient + gl_LightSource[0].diffuse * Diffuse;
  ShadowCoord = gl_TextureMatrix[3] * vec4(dot(Eye, gl_EyePlaneS[3]), dot(Eye, gl_EyePlaneT[3]),
                                           dot(Eye, gl_EyePlaneR[3]), dot(Eye, gl_EyePlaneQ[3]));
  gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
  gl_FrontColor = gl_Color;
  FogFragCoord = length(Eye.xyz);
  gl_Position = ftransform();
}

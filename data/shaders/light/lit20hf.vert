// Level 2.0 lighting of the terrain's tile layers: as lit20.vert, and the blend mask's texture
// coordinates (unit 1) passed on beside the tile's.
uniform int VertexColorEnabled;
varying vec4 ShadowCoord;
varying vec4 AmbientLight;   // emission and ambient; alpha: the surface's
varying vec3 SunLight;       // what the sun adds
varying float FogFragCoord;

void main()
{
  vec4 Eye = gl_ModelViewMatrix * gl_Vertex;
  vec3 Normal = normalize(gl_NormalMatrix * gl_Normal);
  float Diffuse = max(dot(Normal, normalize(gl_LightSource[0].position.xyz)), 0.0);
  vec4 Ambient = gl_FrontMaterial.ambient, Surface = gl_FrontMaterial.diffuse;
  if (VertexColorEnabled == 1) {
    Ambient = gl_Color;
    Surface = gl_Color;
  }
  AmbientLight = vec4(gl_FrontMaterial.emission.rgb +
                      Ambient.rgb * (gl_LightModel.ambient.rgb + gl_LightSource[0].ambient.rgb), Surface.a);
  SunLight = Surface.rgb * gl_LightSource[0].diffuse.rgb * Diffuse;
  ShadowCoord = gl_TextureMatrix[3] * vec4(dot(Eye, gl_EyePlaneS[3]), dot(Eye, gl_EyePlaneT[3]),
                                           dot(Eye, gl_EyePlaneR[3]), dot(Eye, gl_EyePlaneQ[3]));
  gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
  gl_TexCoord[1] = gl_MultiTexCoord1;
  FogFragCoord = length(Eye.xyz);
  gl_Position = ftransform();
  gl_ClipVertex = Eye;   // the water's reflection clips with plane 0
}

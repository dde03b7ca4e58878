// Level 3.0 skinning: up to four bones per point (weights on texture coordinate 4, bone numbers on
// 5), then the level 2.0 lighting and shadow coordinates.
uniform mat4 BoneMatrices[64];
uniform int VertexColorEnabled;
varying vec4 ShadowCoord;
varying vec4 AmbientLight;   // emission and ambient; alpha: the surface's
varying vec3 SunLight;       // what the sun adds
varying float FogFragCoord;

void main()
{
  vec4 P = vec4(0.0);
  vec3 N = vec3(0.0);
  vec4 W = gl_MultiTexCoord4;
  vec4 B = gl_MultiTexCoord5;
  for (int K = 0; K < 4; ++K) {
    mat4 M = BoneMatrices[int(B[K] + 0.5)];
    P += W[K] * (M * gl_Vertex);
    N += W[K] * (mat3(M[0].xyz, M[1].xyz, M[2].xyz) * gl_Normal);
  }
  if (W.x + W.y + W.z + W.w < 0.001) {
    P = gl_Vertex;
    N = gl_Normal;
  }
  P.w = 1.0;
  vec4 Eye = gl_ModelViewMatrix * P;
  vec3 Normal = normalize(gl_NormalMatrix * N);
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
  FogFragCoord = length(Eye.xyz);
  gl_Position = gl_ModelViewProjectionMatrix * P;
  gl_ClipVertex = Eye;   // the water's reflection clips with plane 0
}

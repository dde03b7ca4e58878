// The bloom's 8-tap blur: the mean of the taps around the texel (the texel itself is left out).
// A replacement keeps the uniform "texUnit0" and reads the eight coordinates the vertex program makes.
uniform sampler2D texUnit0;
void main()
{
  vec3 sum = texture2D(texUnit0, gl_TexCoord[0].st).rgb + texture2D(texUnit0, gl_TexCoord[1].st).rgb
           + texture2D(texUnit0, gl_TexCoord[2].st).rgb + texture2D(texUnit0, gl_TexCoord[3].st).rgb
           + texture2D(texUnit0, gl_TexCoord[4].st).rgb + texture2D(texUnit0, gl_TexCoord[5].st).rgb
           + texture2D(texUnit0, gl_TexCoord[6].st).rgb + texture2D(texUnit0, gl_TexCoord[7].st).rgb;
  gl_FragColor = vec4(sum * 0.125, 1.0);
}

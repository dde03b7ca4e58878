section.begin
   Material : struct.begin
      Name = WarmCurve
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      Texture : struct.begin
         disabled = False
         image = .\data\phdr\warmcurve.bmp
         texturemode = tmReplace
      struct.end
   struct.end
section.end

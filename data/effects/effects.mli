section.begin
   Material : struct.begin
      Name = spark
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmAdditive
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      Texture : struct.begin
         disabled = False
         image = .\data\effects\spark.bmp
         imagealpha = tiaAlphaFromIntensity
         texturemode = tmModulate
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = flame
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmAdditive
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      Texture : struct.begin
         disabled = False
         image = .\data\effects\flame.bmp
         imagealpha = tiaAlphaFromIntensity
         texturemode = tmModulate
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = smoke
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmAdditive
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      Texture : struct.begin
         disabled = False
         image = .\data\effects\smoke.bmp
         imagealpha = tiaAlphaFromIntensity
         texturemode = tmModulate
      struct.end
   struct.end
section.end

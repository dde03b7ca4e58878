section.begin
   Material : struct.begin
      Name = cloud
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmTransparency
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      Texture : struct.begin
         disabled = False
         image = .\data\environment\cloud.bmp
         imagealpha = tiaAlphaFromIntensity
         texturemode = tmModulate
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = raincloud
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmTransparency
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      Texture : struct.begin
         disabled = False
         image = .\data\environment\raincloud.bmp
         imagealpha = tiaAlphaFromIntensity
         texturemode = tmModulate
      struct.end
   struct.end
section.end

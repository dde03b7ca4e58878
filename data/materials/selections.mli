section.begin
   Material : struct.begin
      Name = Selection
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmTransparency
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      Texture : struct.begin
         disabled = False
         image = .\data\gui\radio_dot.bmp
         texturemode = tmModulate
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = SelectionEnemy
      Tag = 1
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmTransparency
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      Texture : struct.begin
         disabled = False
         image = .\data\gui\radio_hover.bmp
         texturemode = tmModulate
      struct.end
   struct.end
section.end

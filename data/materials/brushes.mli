section.begin
   Material : struct.begin
      Name = Arrow
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmTransparency
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      Texture : struct.begin
         disabled = False
         image = .\data\gui\scroll_right.bmp
         texturemode = tmModulate
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = Ground
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmOpaque
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      Texture : struct.begin
         disabled = False
         image = .\data\terrain\tiles\sand.jpg
         texturemode = tmModulate
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = Mud
      Tag = 2
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmModulate
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      Texture : struct.begin
         disabled = False
         image = .\data\decals\mud_summer.jpg
         texturemode = tmModulate
      struct.end
   struct.end
section.end

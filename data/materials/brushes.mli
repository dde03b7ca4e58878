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
section.begin
   Material : struct.begin
      Name = StretchFoot
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmTransparency
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      FrontProperties : struct.begin
         Diffuse : struct.begin
            Red = 0.2
            Green = 0.8
            Blue = 1.0
            Alpha = 0.45
         struct.end
      struct.end
      Texture : struct.begin
         disabled = True
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = StretchUnitPos
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmTransparency
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      FrontProperties : struct.begin
         Diffuse : struct.begin
            Red = 1.0
            Green = 1.0
            Blue = 1.0
            Alpha = 0.25
         struct.end
      struct.end
      Texture : struct.begin
         disabled = True
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = StretchMove
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmTransparency
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      FrontProperties : struct.begin
         Diffuse : struct.begin
            Red = 0.3
            Green = 1.0
            Blue = 0.3
            Alpha = 0.9
         struct.end
      struct.end
      Texture : struct.begin
         disabled = True
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = StretchAttack
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmTransparency
      MaterialOptions : struct.begin
         moNoLighting = True
      struct.end
      FrontProperties : struct.begin
         Diffuse : struct.begin
            Red = 1.0
            Green = 0.25
            Blue = 0.2
            Alpha = 0.9
         struct.end
      struct.end
      Texture : struct.begin
         disabled = True
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = SelectionRing
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmTransparency
      MaterialOptions : struct.begin
         moIgnoreFog = True
         moNoLighting = True
      struct.end
      FrontProperties : struct.begin
         Diffuse : struct.begin
            Red = 0.35
            Green = 1.0
            Blue = 0.35
            Alpha = 0.9
         struct.end
      struct.end
      Texture : struct.begin
         disabled = False
         image = .\data\gui\selection_ring.bmp
         texturemode = tmModulate
      struct.end
   struct.end
section.end

section.begin
   Material : struct.begin
      Name = trees
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmOpaque
      Texture : struct.begin
         disabled = False
         image = .\data\models\trees_atlas.jpg
         texturemode = tmModulate
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = buildings
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmOpaque
      Texture : struct.begin
         disabled = False
         image = .\data\models\buildings_atlas.jpg
         texturemode = tmModulate
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = trees_autumn
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmOpaque
      Texture : struct.begin
         disabled = False
         image = .\data\models\trees_autumn_atlas.jpg
         texturemode = tmModulate
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = trees_winter
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmOpaque
      Texture : struct.begin
         disabled = False
         image = .\data\models\trees_winter_atlas.jpg
         texturemode = tmModulate
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = swordsman
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmOpaque
      Texture : struct.begin
         disabled = False
         image = .\data\models\swordsman.tga
         texturemode = tmModulate
      struct.end
   struct.end
section.end
section.begin
   Material : struct.begin
      Name = warden
      Tag = 0
      Shader = [nil]
      Texture2Name = [nil]
      BlendingMode = bmOpaque
      Texture : struct.begin
         disabled = False
         image = .\data\models\warden.tga
         texturemode = tmModulate
      struct.end
   struct.end
section.end

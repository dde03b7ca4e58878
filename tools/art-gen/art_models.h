// art_models.h - the still models of the sample: two kinds of tree with a far level and a winter
// look each, a house, a barracks and a tower for each race and the pieces of a castle wall, as
// Wavefront models with their material files and textures painted from noise, and the LOD actor
// descriptions of the trees.
#pragma once

#include <vector>

#include "tools/art-gen/art_mesh.h"

// A surface of the models: its material name, colour and texture (models/NAME.tga).
struct TArtSurface
{
  const char* Name;
  TArtRGB Color;
};

struct TArtModel
{
  String Name;             // models/NAME.obj
  String Kind;             // "trees" or "buildings": the material file models/KIND.mtl
  TArtMesh Mesh;           // swatches index the surfaces of the kind
};

const std::vector<TArtSurface>& ArtSurfaces(const String& AKind);
std::vector<TArtModel> ArtTreeModels();
std::vector<TArtModel> ArtBuildingModels();
// The model as an OBJ text: one group per surface, faces mapped onto their texture by the axis
// they face most.
String ArtModelObj(const TArtModel& AModel);

std::vector<TArtFile> ArtTreeFiles();
std::vector<TArtFile> ArtBuildingFiles();
// materials/objects.mli: the library materials the objects' actors name.
TArtFile ArtObjectMaterials();

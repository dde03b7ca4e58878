// basic_objects.h - what the basic scene objects (points, lines, dummy cubes, planes, sprites,
// solids, mirrors) share: the registration of their classes, so that streamed component data can
// create them by class name (the scene unit calls it at start-up), and the published placement
// and material of the material objects among them.
#pragma once

#include <vector>

#include "rtl/persistent.h"

void RegisterBasicSceneObjectClasses();
// The placement, sorting and culling, "Hint" and "Material" of a material object.
std::vector<TPropInfo> MaterialObjectProperties();

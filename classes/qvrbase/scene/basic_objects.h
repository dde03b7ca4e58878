// basic_objects.h - the registration of the basic scene objects (points, lines, dummy cubes,
// planes, sprites, solids, mirrors) with the class registry, so that streamed component data can
// create them by class name. The scene unit calls it at start-up.
#pragma once

void RegisterBasicSceneObjectClasses();

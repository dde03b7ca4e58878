// gallery.h - the scenes of scene-render besides the default one: the gallery of every basic
// object, and the particle demonstration.
#pragma once

#include "rtl/types.h"

class TQVRBitmap32;
class TQVRMemoryViewer;
class TQVRScene;

// Pictures made in code: a checkerboard of ACells x ACells squares and a soft round spot.
void PaintCheckerboard(TQVRBitmap32& ABitmap, Integer ASize, Integer ACells);
void PaintSoftSpot(TQVRBitmap32& ABitmap, Integer ASize);

// Every basic object in a cell of a 4 x 4 grid, lit, seen by a camera of AViewer.
void BuildGallery(TQVRScene& AScene, TQVRMemoryViewer& AViewer);

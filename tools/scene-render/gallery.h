// gallery.h - the scenes of scene-render besides the default one: the gallery of every basic
// object (gallery.cpp) and the particle demonstration (particles.cpp).
#pragma once

#include "rtl/types.h"

class TQVRBitmap32;
class TQVRMemoryViewer;
class TQVRScene;

// Pictures made in code: a checkerboard of ACells x ACells squares, and a soft round spot with a
// bright dot towards its upper right corner when AWithDot (so that turns and mirrors show).
void PaintCheckerboard(TQVRBitmap32& ABitmap, Integer ASize, Integer ACells);
void PaintSoftSpot(TQVRBitmap32& ABitmap, Integer ASize, bool AWithDot);

// Every basic object in a cell of a 4 x 4 grid, lit, seen by a camera of AViewer.
void BuildGallery(TQVRScene& AScene, TQVRMemoryViewer& AViewer);

// The particle demonstration: a stream of bursts and repeated ring explosions, each into a sprite
// manager of its own with a table of life colours. Renders AFrames frames at 30 frames per second
// of clock time through AViewer and prints the live and dead particles after every second; the
// last frame stays in the viewer.
void RunParticles(TQVRScene& AScene, TQVRMemoryViewer& AViewer, Integer AFrames);

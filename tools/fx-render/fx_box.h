// fx_box.h - the stage the effect tools draw on: a box of side 1 whose top face holds its origin,
// over a flat ground, in flat colours without lighting.
#pragma once

#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene_objects.h"

class TFxRenderBox : public TQVRImmaterialSceneObject
{
public:
  TFxRenderBox(TComponent* AOwner) : TQVRImmaterialSceneObject(AOwner) { IncludeObjectStyle(osDirectDraw); }
  void DrawGeometry(TQVRRenderContextInfo&) override
  {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glColor3f(0.12f, 0.16f, 0.1f);
    glVertex3f(-40, -1, 40);
    glVertex3f(40, -1, 40);
    glVertex3f(40, -1, -40);
    glVertex3f(-40, -1, -40);
    // The box: four sides in two greys, the top lighter.
    const Single S = 0.5f;
    const Single Faces[5][4][3] = {{{-S, -1, S}, {S, -1, S}, {S, 0, S}, {-S, 0, S}},
                                   {{S, -1, S}, {S, -1, -S}, {S, 0, -S}, {S, 0, S}},
                                   {{S, -1, -S}, {-S, -1, -S}, {-S, 0, -S}, {S, 0, -S}},
                                   {{-S, -1, -S}, {-S, -1, S}, {-S, 0, S}, {-S, 0, -S}},
                                   {{-S, 0, S}, {S, 0, S}, {S, 0, -S}, {-S, 0, -S}}};
    const Single Shades[5] = {0.45f, 0.35f, 0.45f, 0.35f, 0.6f};
    for (int F = 0; F < 5; ++F) {
      glColor3f(Shades[F], Shades[F] * 0.9f, Shades[F] * 0.8f);
      for (const auto& V : Faces[F])
        glVertex3f(V[0], V[1], V[2]);
    }
    glEnd();
    glPopAttrib();
  }
};


// horizon_render.h - the pass that draws the land beyond the view from above: its switch and the
// players whose objects it shows. Held by the render tree. Main thread only.
#pragma once

class TXPlayers;

class TXHorizonRender
{
public:
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  TXPlayers* Players() const { return FPlayers; }
  void SetPlayers(TXPlayers* AValue) { FPlayers = AValue; }

private:
  bool FEnabled = false;
  TXPlayers* FPlayers = nullptr;               // not owned
};

// tracer_presets.cpp - fuzz target: a tracer manager's section of the collection file, then its
// ribbon stepped behind an object moving as the rest of the bytes say. Whatever the keys hold, a
// ribbon never holds more than MaxPoints points and the manager no more than its pool.
// fuzz-link: game_pfx
#include <cstring>

#include "fuzz_support.h"
#include "game/render/tracer_fx.h"
#include "qvrbase/core/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  // The section's text, up to a zero byte; the moves after it, four bytes a step.
  const uint8_t* Zero = static_cast<const uint8_t*>(std::memchr(AData, 0, ASize));
  const size_t TextSize = Zero ? size_t(Zero - AData) : ASize;
  TQVRParserEx Document;
  if (!Document.LoadFromText(FuzzBytes(AData, TextSize)) || Document.Count() == 0)
    return 0;
  TXTracerFXManager Manager(nullptr);
  Manager.LoadFromParserStruct(Document.Section(0));
  TQVRBaseSceneObject Owners[2] = {TQVRBaseSceneObject(nullptr), TQVRBaseSceneObject(nullptr)};
  for (TQVRBaseSceneObject& O : Owners)
    Manager.AttachEffect(FindOrCreateTracerFX(&O, ""));
  Double Time = 0;
  for (size_t I = TextSize + 1; I + 4 <= ASize && I < TextSize + 1 + 4 * 64; I += 4) {
    const auto Signed = [&](size_t K) { return Single(int8_t(AData[I + K])); };
    Owners[AData[I] & 1].Position()->SetPoint(Signed(1), Signed(2) / 8, Signed(3));
    const Double Dt = (AData[I] >> 1) / 64.0;
    Time += Dt;
    Manager.Advance({Dt, Time});
    FuzzCheck(Manager.StoredPoints() <= cTracerPointLimit, "the manager stays within its limit");
    for (Integer K = 0; K < Manager.ParticleCount(); ++K)
      FuzzCheck(Manager.GetParticle(K)->PointCount() <= Manager.MaxPoints(), "a ribbon holds at most MaxPoints");
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXTracerFXManager Manager(nullptr);
  Manager.AddPreset()->LifeTime = 0.5f;
  Manager.AddPreset()->LifeTime = 0;
  Manager.AutoDivide = true;
  Manager.MinStep = 0.25f;
  TQVRParserEx Document;
  Manager.SaveToParserStruct(Document.AddSection());
  String Moves;
  for (int I = 0; I < 40; ++I)
    Moves += {char(I * 7), char(I * 3), char(2), char(I % 5 == 0 ? 90 : I)};
  return {{"autodivide.trace", Document.SaveToText() + String(1, '\0') + Moves},
          {"no-presets.trace", String("section.begin\nMaxPoints = 100000\nMinStep = 0\nsection.end\n") + '\0' + Moves}};
}

// lod_actor_sample.h - a level-of-detail actor made in code, for the tools, tests and fuzz targets
// that need an object type without model files: named variants of one level with a box of the
// given half sizes, AFrames transformation frames to step through and the given cycles.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "qvrbase/mesh/lod_actor.h"
#include "rtl/streams.h"

using TSampleCycle = std::tuple<const char*, Integer, Integer>;

inline std::unique_ptr<TXLODActor> SampleLODActor(const String& ALibName, const std::vector<const char*>& AVariants,
                                                   const std::vector<TSampleCycle>& ACycles,
                                                  const TVector3f& AHalf = {0.5f, 0.5f, 0.5f},
                                                  Integer AFrames = 16)
{
  auto Actor = std::make_unique<TXLODActor>(nullptr);
  Actor->LibActorName = ALibName;
  Actor->CustomExtents = true;
  Actor->CustomExtentsMin = {-AHalf.X, -AHalf.Y, -AHalf.Z};
  Actor->CustomExtentsMax = AHalf;
  for (const char* Name : AVariants) {
    TXLODActorCollection* Variant = Actor->AddActor();
    Variant->Name = Name;
    Variant->AddLODItem();
  }
  String Lines;
  for (Integer F = 0; F < AFrames; ++F)
    Lines += std::to_string(F) + " 0 0\n0 0 0 1\n";
  TStringStream Stream(Lines);
  Actor->LoadTransformationFrames(&Stream);
  Actor->SetReference(aarTransform);
  Actor->SetOrignInterval(40);                 // 25 frames a second
  Actor->SetInterval(40);
  for (const auto& [Name, Start, End] : ACycles)
    Actor->Animations()->AddAnimation()->SetAsString(String("\"") + Name + "\"," + std::to_string(Start) + "," +
                                                     std::to_string(End));
  return Actor;
}

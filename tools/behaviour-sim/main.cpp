// behaviour-sim - attaches one behaviour, by class name, to a sample object standing at (4, 0, 4) on a
// small flat height field, sets its named parameters and prints, frame by frame, the object's
// position and direction, the behaviour's speeds and the object's states the behaviour ran.
//   behaviour-sim CLASS [NAME=VALUE...] [--frames N] [--dt SECONDS]
//   behaviour-sim --list
// A value is read as the kind the class lists for its name (true/false, an integer, a number, three
// or four numbers joined by commas, text); NAME:TYPE=VALUE (bool, int, float, string, vec3, vec4) must
// name that kind. The sample object's states "OnGround", "OnStop", "OnReached" and "OnTick" can be
// named as event states. Exit status 0; 1 for an unknown class, a name the class does not take or a
// value of another kind (with a message); 2 for bad usage.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/objects/behaviours.h"
#include "game/objects/game_object.h"
#include "game/objects/raycast_behaviour.h"
#include "game/objects/state_machine.h"
#include "game/scripting/register_units.h"
#include "game/terrain/terrain.h"
#include "platform/usage.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "sim_world.h"

namespace {

const char* const SimUsage = "usage: behaviour-sim CLASS [NAME=VALUE...] [--frames N] [--dt SECONDS]\n"
                             "       behaviour-sim --list\n";

constexpr const char* cStates[] = {"OnGround", "OnStop", "OnReached", "OnTick"};

void SimPrint(const String& AText)
{
  std::fwrite(AText.data(), 1, AText.size(), stdout);
  std::fputc('\n', stdout);
}

int SimFail(const String& AText, int AStatus)
{
  std::fprintf(stderr, "behaviour-sim: %s\n", AText.c_str());
  return AStatus;
}

// The numbers of a comma list; false when one is no number.
bool SimNumbers(const String& AText, std::vector<Single>& AOut)
{
  size_t Start = 0;
  for (;;) {
    const size_t Comma = AText.find(',', Start);
    const String Part = Trim(AText.substr(Start, Comma == String::npos ? String::npos : Comma - Start));
    Double D = 0;
    if (!TryStrToFloat(Part, D))
      return false;
    AOut.push_back(Single(D));
    if (Comma == String::npos)
      return true;
    Start = Comma + 1;
  }
}

// Sets one NAME[:TYPE]=VALUE on the behaviour, as the kind its class lists for NAME; false (with the
// message) for a name the class does not take, an unknown or other type, or a value of another kind.
bool SimSetParameter(TQVRBaseBehaviour* ABehaviour, const TQVRParamList& AParams, const String& AArgument,
                     String& AError)
{
  const size_t Equals = AArgument.find('=');
  String Name = AArgument.substr(0, Equals), Value = AArgument.substr(Equals + 1), Type;
  if (const size_t Colon = Name.find(':'); Colon != String::npos) {
    Type = LowerCase(Name.substr(Colon + 1));
    Name = Name.substr(0, Colon);
    if (std::find(std::begin(ParamKindNames), std::end(ParamKindNames), Type) == std::end(ParamKindNames)) {
      AError = Format("parameter %s: unknown type \"%s\" (bool, int, float, string, vec3, vec4)", Name, Type);
      return false;
    }
  }
  const TQVRParamInfo* Info = FindParamInfo(AParams, Name);
  if (!Info) {
    AError = Format("%s takes no parameter \"%s\" (behaviour-sim --list names them)", ABehaviour->ClassName(), Name);
    return false;
  }
  const String Listed = ParamKindNames[Info->Kind];
  if (!Type.empty() && Type != Listed) {
    AError = Format("parameter %s takes %s, not %s", Name, Listed, Type);
    return false;
  }
  std::vector<Single> N;
  const bool Numbers = SimNumbers(Value, N);
  const size_t Count = Info->Kind == pkVector3 ? 3 : Info->Kind == pkVector4 ? 4 : 1;
  const bool Fits = Info->Kind == pkString ||
                    (Info->Kind == pkBool ? SameText(Value, "true") || SameText(Value, "false")
                                          : Numbers && N.size() == Count &&
                                                (Info->Kind != pkInt || Value.find_first_of(".eE") == String::npos));
  if (!Fits) {
    AError = Format("parameter %s: \"%s\" is no %s", Name, Value, Listed);
    return false;
  }
  switch (Info->Kind) {
  case pkBool: ABehaviour->SetParamBool(Name, SameText(Value, "true")); break;
  case pkInt: ABehaviour->SetParamInt(Name, Integer(N[0])); break;
  case pkFloat: ABehaviour->SetParamFloat(Name, N[0]); break;
  case pkVector3: ABehaviour->SetParamVector3(Name, N[0], N[1], N[2]); break;
  case pkVector4: ABehaviour->SetParamVector4(Name, N[0], N[1], N[2], N[3]); break;
  case pkString: ABehaviour->SetParamString(Name, Value); break;
  }
  return true;
}

// The behaviour classes, one line each with the parameters they take and their kinds.
void SimList(TXGameObject* AObject)
{
  for (const TClass C : XBehaviourClasses()) {
    const bool IsEffect = C->InheritsFrom(&TQVRObjectEffect::StaticClass());
    TQVRBaseBehaviour* B = XCreateBehaviourByClassName(AObject, C->ClassName(), IsEffect, true);
    if (!B)
      continue;
    TQVRParamList Params;
    B->AddParamInfos(Params);
    delete B;
    String Line = String(C->ClassName()) + ":";
    for (const TQVRParamInfo& P : Params)
      Line += Format(" %s:%s", P.Name, ParamKindNames[P.Kind]);
    SimPrint(Params.empty() ? Line + " (none)" : Line);
  }
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(SimUsage);
  const bool List = argc == 2 && String(argv[1]) == "--list";
  if (argc < 2 || (LooksLikeOption(argv[1]) && !List))
    return UsageError(SimUsage, argc < 2 ? "a behaviour class is needed" : String("unknown option ") + argv[1]);
  Integer Frames = 10;
  Double Dt = 0.01;
  std::vector<String> Parameters;
  for (int I = 2; I < argc; ++I) {
    const String A = argv[I];
    Double D = 0;
    if ((A == "--frames" || A == "--dt") && I + 1 < argc && TryStrToFloat(argv[I + 1], D) && D > 0) {
      (A == "--frames" ? void(Frames = Integer(D)) : void(Dt = D));
      ++I;
    } else if (A.find('=') != String::npos && A.find('=') > 0) {
      Parameters.push_back(A);
    } else {
      return UsageError(SimUsage, "bad argument \"" + A + "\"");
    }
  }
  SetScriptUnitsHook(&XRegisterScriptUnits);
  TXBehaviourSimWorld World;
  std::vector<std::pair<const char*, const char*>> States;
  std::vector<String> Codes;
  for (const char* S : cStates)
    Codes.push_back(Format("SetIntValueByName('%s', GetIntValueByName('%s') + 1);", S, S));
  World.AddType("Sample", {{cStates[0], Codes[0].c_str()}, {cStates[1], Codes[1].c_str()},
                           {cStates[2], Codes[2].c_str()}, {cStates[3], Codes[3].c_str()}});
  TXGameObject* Object = World.CreateObject("Sample", {4, 0, 4});
  if (!Object)
    return SimFail("the sample object could not be made", 1);
  if (List) {
    SimList(Object);
    return 0;
  }
  const String ClassName = argv[1];
  XRegisterBehaviourClasses();
  const TClass Class = FindCollectionItemClass(ClassName);
  const bool IsEffect = Class && Class->InheritsFrom(&TQVRObjectEffect::StaticClass());
  TQVRBaseBehaviour* B = XCreateBehaviourByClassName(Object, ClassName, IsEffect, true);
  if (!B)
    return UsageError(SimUsage, "unknown behaviour class \"" + ClassName + "\" (behaviour-sim --list names them)");
  if (auto* R = dynamic_cast<TXRayCastBehaviour*>(B))
    R->RayFunction = [&World](Single AX, Single AZ) { return World.Terrain.GetHeightAt(AX, -AZ); };
  B->Restart();
  TQVRParamList Params;
  B->AddParamInfos(Params);
  for (const String& P : Parameters) {
    String Error;
    if (!SimSetParameter(B, Params, P, Error))
      return UsageError(SimUsage, Error);
  }
  TXStateMachine* M = Object->GetStateMachine();
  std::vector<Integer> Seen(std::size(cStates), 0);
  for (Integer F = 1; F <= Frames; ++F) {
    World.Frame(Dt);
    const TVector3f P = Object->Position()->GetAsAffineVector();
    const TVector3f D = Object->Direction()->GetAsAffineVector();
    String Line = Format("frame %d: pos (%.4f, %.4f, %.4f) dir (%.4f, %.4f, %.4f)", F, P.X, P.Y, P.Z, D.X, D.Y, D.Z);
    if (XBehaviourIsIn(Object, B))
      Line += Format(" speed %.4f vspeed %.4f hspeed %.4f", B->GetParamFloat("Speed"), B->GetParamFloat("VSpeed"),
                     B->GetParamFloat("HSpeed"));
    else
      Line += " (behaviour freed)";
    String Ran;
    for (size_t S = 0; S < std::size(cStates); ++S) {
      const Integer Now = M ? M->GetIntValue(cStates[S]) : 0;
      for (; Seen[S] < Now; ++Seen[S])
        Ran += String(Ran.empty() ? "" : " ") + cStates[S];
    }
    SimPrint(Line + (Ran.empty() ? String() : " states: " + Ran));
    if (!XBehaviourIsIn(Object, B))
      break;
  }
  return 0;
}

// art_soldier.cpp - the soldier: its parts, bones, key poses and files.
#include "tools/art-gen/art_soldier.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "rtl/format.h"
#include "tools/art-gen/art_cycles.h"
#include "tools/model-gen/model_samples.h"

namespace {

// Builds a jointed figure from prisms and boxes, poses it by blending key angles, and writes each
// soldier's models, palette, actor text, cycle list and frame list. The tables of bones, key poses
// and soldiers drive everything: ArtSoldierPose turns a frame number into one pose per bone, and
// ArtSoldierOSS stores those poses for all frames beside the mesh. Bone and swatch numbers index
// these tables directly, so the enums, tables and palettes must keep the same order. Parents come
// before their children, because poses are chained in one pass.
enum TArtBone : Integer
{
  bPelvis, bChest, bHead, bUpperArmL, bForearmL, bHandL, bUpperArmR, bForearmR, bHandR,
  bThighL, bShinL, bFootL, bThighR, bShinR, bFootR, cBones
};

// The swatches of the palette.
enum TArtSwatch : Integer
{
  // A swatch number is both the index into a soldier's Palette and the cell of the palette
  // texture, so a new one needs a colour at the same place in every soldier's list.
  sSkin, sTunic, sTrim, sTrousers, sBoots, sMetal, sHelmet, sBelt, sBlade, sHilt, sShield, sShieldRim, sHair, sEyes,
  cSwatches
};

// Pivots are in model space, not relative to the parent; the meshes use the same coordinates, so a
// pivot must lie where the mesh has its joint.
struct TArtBoneDef
{
  // The index of the parent bone, or -1 for the pelvis. It must be lower than the bone's own
  // index, since ArtSoldierPose reads the parent's finished pose.
  Integer Parent;
  TVector3f Pivot;                  // the joint in the bind pose
};

// The figure stands on y = 0 facing +z; its left side is +x.
const TArtBoneDef ArtBones[cBones] = {
    {-1, {0, 0.95f, 0}},          {bPelvis, {0, 1.05f, 0}},       {bChest, {0, 1.52f, 0}},
    {bChest, {0.24f, 1.44f, 0}},  {bUpperArmL, {0.24f, 1.16f, 0}}, {bForearmL, {0.24f, 0.92f, 0}},
    {bChest, {-0.24f, 1.44f, 0}}, {bUpperArmR, {-0.24f, 1.16f, 0}}, {bForearmR, {-0.24f, 0.92f, 0}},
    {bPelvis, {0.1f, 0.92f, 0}},  {bThighL, {0.1f, 0.52f, 0}},     {bShinL, {0.1f, 0.1f, 0}},
    {bPelvis, {-0.1f, 0.92f, 0}}, {bThighR, {-0.1f, 0.52f, 0}},    {bShinR, {-0.1f, 0.1f, 0}},
};

// Degrees about x (a hanging limb swings back for positive angles), y (turn) and z (a left limb
// lifts outwards for positive angles).
struct TArtJoint
{
  // Bones that a key does not list stay at zero angles, as in the bind pose, and do not keep the
  // angles of the key before.
  Integer Bone;
  Single X, Y = 0, Z = 0;
};
struct TArtKeyPose
{
  // Keys must rise in At and begin at 0, because ArtSoldierPose walks them forward to find the
  // pair around a phase.
  Single At;                        // 0..1 through the cycle
  // RootY is added to the pelvis height and carries the whole body with it: 0.03 lifts the walk in
  // mid-step, and -0.83 brings the pelvis from 0.95 down to 0.12 at the end of the fall.
  Single RootY, RootPitch;          // the pelvis lowered and tipped (degrees, negative falls back)
  std::vector<TArtJoint> Joints;
};
struct TArtAnimation
{
  TArtCycle Cycle;
  std::vector<TArtKeyPose> Keys;
};

// The guard both hands keep: shield and sword held forward.
#define ART_GUARD {bForearmL, -55}, {bUpperArmL, -10, 0, 8}, {bForearmR, -50}, {bUpperArmR, -10, 0, -6}

// The cycles must follow each other without gaps, in frame order: 0-15, 16-31, 32-43, 44-59 and
// 60-79. ArtSoldierFrameCount looks only at the last one. The table is built once and lives on, so
// pointers and references into it stay valid.
const std::vector<TArtAnimation>& ArtAnimations()
{
  // Looping cycles have no key at 1, as the blend after their last key runs back to the first. The
  // fall does need one, to have a pose to end on.
  static const std::vector<TArtAnimation> Animations = {
      {{"idle", 0, 16, true},
       {{0, 0, 0, {ART_GUARD, {bChest, 2}}},
        {0.5f, -0.012f, 0, {{bForearmL, -58}, {bUpperArmL, -8, 0, 9}, {bForearmR, -56}, {bUpperArmR, -8, 0, -7},
                            {bChest, 4}, {bHead, -2, 8}}}}},
      {{"walk", 16, 16, true},
       {{0, 0, 0, {ART_GUARD, {bThighL, -26}, {bShinL, 6}, {bFootL, 10}, {bThighR, 20}, {bShinR, 25}, {bChest, 4, -6}}},
        {0.25f, 0.03f, 0, {ART_GUARD, {bThighL, -4}, {bShinL, 8}, {bThighR, -10}, {bShinR, 50}, {bChest, 4}}},
        {0.5f, 0, 0, {ART_GUARD, {bThighR, -26}, {bShinR, 6}, {bFootR, 10}, {bThighL, 20}, {bShinL, 25}, {bChest, 4, 6}}},
        {0.75f, 0.03f, 0, {ART_GUARD, {bThighR, -4}, {bShinR, 8}, {bThighL, -10}, {bShinL, 50}, {bChest, 4}}}}},
      {{"run", 32, 12, true},
       {{0, -0.02f, 0,
         {{bThighL, -50}, {bShinL, 20}, {bThighR, 30}, {bShinR, 40}, {bChest, 16, -10}, {bUpperArmL, 30, 0, 10},
          {bForearmL, -70}, {bUpperArmR, -40, 0, -8}, {bForearmR, -60}, {bHead, -10}}},
        {0.25f, 0.07f, 0,
         {{bThighL, -15}, {bShinL, 30}, {bThighR, -5}, {bShinR, 95}, {bChest, 16}, {bUpperArmL, 0, 0, 10},
          {bForearmL, -75}, {bUpperArmR, -10, 0, -8}, {bForearmR, -65}, {bHead, -10}}},
        {0.5f, -0.02f, 0,
         {{bThighR, -50}, {bShinR, 20}, {bThighL, 30}, {bShinL, 40}, {bChest, 16, 10}, {bUpperArmR, 30, 0, -8},
          {bForearmR, -70}, {bUpperArmL, -40, 0, 10}, {bForearmL, -60}, {bHead, -10}}},
        {0.75f, 0.07f, 0,
         {{bThighR, -15}, {bShinR, 30}, {bThighL, -5}, {bShinL, 95}, {bChest, 16}, {bUpperArmR, 0, 0, -8},
          {bForearmR, -75}, {bUpperArmL, -10, 0, 10}, {bForearmL, -65}, {bHead, -10}}}}},
      {{"attack", 44, 16, true},
       {{0, 0, 0, {ART_GUARD, {bThighL, -10}, {bThighR, 8}, {bShinR, 10}}},
        {0.35f, 0.01f, 0,
         {{bForearmL, -70}, {bUpperArmL, -30, 0, 15}, {bUpperArmR, -165, 0, -15}, {bForearmR, -35}, {bHandR, -20},
          {bChest, -6, 28}, {bHead, 0, -15}, {bThighL, -12}, {bThighR, 10}, {bShinR, 12}}},
        {0.55f, -0.05f, 0,
         {{bForearmL, -40}, {bUpperArmL, 10, 0, 20}, {bUpperArmR, -70, 0, -5}, {bForearmR, -5}, {bHandR, -40},
          {bChest, 18, -25}, {bHead, -8, 12}, {bThighL, -35}, {bShinL, 25}, {bThighR, 20}, {bShinR, 20}}},
        {0.8f, -0.02f, 0, {ART_GUARD, {bChest, 8, -8}, {bThighL, -20}, {bShinL, 12}, {bThighR, 12}, {bShinR, 12}}}}},
      {{"die", 60, 20, false},
       {{0, 0, 0, {ART_GUARD, {bChest, 2}}},
        {0.3f, -0.18f, -5,
         {{bThighL, -40}, {bShinL, 60}, {bThighR, -30}, {bShinR, 55}, {bChest, 25}, {bHead, 20}, {bUpperArmL, -20, 0, 35},
          {bForearmL, -30}, {bUpperArmR, -30, 0, -40}, {bForearmR, -20}}},
        {0.65f, -0.55f, -55,
         {{bThighL, -50}, {bShinL, 50}, {bThighR, -40}, {bShinR, 40}, {bChest, -10}, {bHead, -20}, {bUpperArmL, -40, 0, 70},
          {bForearmL, -10}, {bUpperArmR, -50, 0, -70}, {bForearmR, -10}}},
        {1, -0.83f, -90,
         {{bThighL, -8}, {bShinL, 6}, {bThighR, -4}, {bShinR, 10}, {bChest, -4}, {bHead, -12, 25}, {bUpperArmL, -20, 0, 75},
          {bForearmL, -5}, {bUpperArmR, -10, 0, -80}, {bForearmR, -8}}}}},
  };
  return Animations;
}

#undef ART_GUARD

constexpr Single cDegree = 3.14159265f / 180;

// Spreads the sparse joint list into one angle triple per bone, starting from zeros. If a key
// lists a bone twice, the later entry wins, so an entry after ART_GUARD can replace one of the
// guard's.
std::array<TVector3f, cBones> ArtKeyAngles(const TArtKeyPose& AKey)
{
  std::array<TVector3f, cBones> Angles{};
  for (const TArtJoint& J : AKey.Joints)
    Angles[size_t(J.Bone)] = {J.X, J.Y, J.Z};
  return Angles;
}

}  // namespace

// Colours follow the order of TArtSwatch. A new soldier here gets its own set of files and a row
// on the contact sheet.
const std::vector<TArtSoldier>& ArtSoldiers()
{
  static const std::vector<TArtSoldier> Soldiers = {
      {"swordsman", "Kingdom", true,
       {{0.86f, 0.66f, 0.52f}, {0.16f, 0.26f, 0.66f}, {0.92f, 0.78f, 0.26f}, {0.32f, 0.28f, 0.26f},
        {0.30f, 0.19f, 0.11f}, {0.70f, 0.72f, 0.76f}, {0.62f, 0.64f, 0.68f}, {0.42f, 0.27f, 0.14f},
        {0.85f, 0.87f, 0.90f}, {0.36f, 0.22f, 0.12f}, {0.18f, 0.30f, 0.72f}, {0.92f, 0.80f, 0.30f},
        {0.35f, 0.22f, 0.12f}, {0.08f, 0.08f, 0.10f}}},
      {"warden", "Wilds", false,
       {{0.80f, 0.60f, 0.46f}, {0.22f, 0.42f, 0.16f}, {0.55f, 0.40f, 0.20f}, {0.40f, 0.32f, 0.20f},
        {0.26f, 0.18f, 0.10f}, {0.55f, 0.50f, 0.44f}, {0.18f, 0.34f, 0.14f}, {0.36f, 0.24f, 0.12f},
        {0.66f, 0.64f, 0.60f}, {0.46f, 0.30f, 0.16f}, {0.48f, 0.32f, 0.16f}, {0.26f, 0.44f, 0.18f},
        {0.50f, 0.30f, 0.14f}, {0.08f, 0.08f, 0.10f}}},
  };
  return Soldiers;
}

const std::vector<TArtCycle>& ArtSoldierCycles()
{
  // Copied once from the animation table, so the cycle names and ranges that other code sees can't
  // drift from the keys.
  static const std::vector<TArtCycle> Cycles = [] {
    std::vector<TArtCycle> Out;
    for (const TArtAnimation& A : ArtAnimations())
      Out.push_back(A.Cycle);
    return Out;
  }();
  return Cycles;
}

Integer ArtSoldierFrameCount()
{
  // The last cycle starts at 60 and has 20 frames, which gives 80.
  const TArtCycle& Last = ArtSoldierCycles().back();
  return Last.First + Last.Count;
}

Integer ArtSoldierBoneCount() { return cBones; }

// Parts are placed in the bind pose and each belongs to a single bone, so they turn as stiff
// pieces; neighbouring parts overlap in height at the knees and elbows to cover the joint.
TArtMesh ArtSoldierMesh(const TArtSoldier& ASoldier, Integer ADetail)
{
  TArtMesh M;
  // Any value of ADetail other than 0 gives the far model: round parts fall from 8 sides to 4 and
  // limbs from 6 to 4.
  const Integer Round = ADetail ? 4 : 8, Limb = ADetail ? 4 : 6;
  // Body.
  M.AddPrism(bPelvis, sTrousers, Round, 0, 0, 0.86f, 1.0f, 0.17f, 0.11f, 0.16f, 0.11f);
  M.AddPrism(bChest, sTunic, Round, 0, 0, 1.0f, 1.40f, 0.16f, 0.11f, 0.20f, 0.12f);
  M.AddPrism(bChest, sTunic, Round, 0, 0, 1.40f, 1.50f, 0.22f, 0.12f, 0.10f, 0.08f);
  M.AddBox(bChest, sTrim, {0, 1.2f, 0.115f}, {0.1f, 0, 0}, {0, 0.17f, 0}, {0, 0, 0.012f});
  M.AddBox(bPelvis, sTrim, {0, 0.8f, 0.11f}, {0.09f, 0, 0}, {0, 0.13f, 0}, {0, 0, 0.012f});
  if (!ADetail)
    M.AddPrism(bPelvis, sBelt, Round, 0, 0, 0.97f, 1.04f, 0.175f, 0.12f, 0.17f, 0.12f);
  // Head.
  M.AddPrism(bHead, sSkin, Limb, 0, 0, 1.48f, 1.57f, 0.05f, 0.05f, 0.05f, 0.05f);
  M.AddPrism(bHead, sSkin, Round, 0, 0.01f, 1.56f, 1.78f, 0.095f, 0.1f, 0.09f, 0.1f);
  // Hood and helmet share the sHelmet swatch, so the warden's green hood comes from its palette
  // alone.
  if (ASoldier.Helmet) {
    M.AddPrism(bHead, sHelmet, Round, 0, 0, 1.70f, 1.80f, 0.115f, 0.125f, 0.10f, 0.11f);
    M.AddPrism(bHead, sMetal, Round, 0, 0, 1.80f, 1.86f, 0.10f, 0.11f, 0.03f, 0.03f);
  } else {
    M.AddPrism(bHead, sHelmet, Round, 0, -0.02f, 1.64f, 1.84f, 0.12f, 0.125f, 0.06f, 0.07f);
    M.AddBox(bHead, sHair, {0, 1.6f, 0.095f}, {0.055f, 0, 0}, {0, 0.045f, 0}, {0, 0, 0.015f});
  }
  if (!ADetail) {
    M.AddBox(bHead, sSkin, {0, 1.65f, 0.11f}, {0.015f, 0, 0}, {0, 0.03f, 0}, {0, 0, 0.02f});
    for (const Single X : {0.04f, -0.04f})
      M.AddBox(bHead, sEyes, {X, 1.69f, 0.1f}, {0.015f, 0, 0}, {0, 0.01f, 0}, {0, 0, 0.01f});
  }
  // Arms and legs, left (+x) then right.
  for (const Integer Side : {0, 1}) {
    // Mirrors only x; heights, depths and sizes are common to both sides, and the x offsets of
    // 0.24 and 0.1 match the arm and leg pivots.
    const Single S = Side ? -1.0f : 1.0f;
    const Integer Up = Side ? bUpperArmR : bUpperArmL, Fore = Side ? bForearmR : bForearmL, Hand = Side ? bHandR : bHandL;
    M.AddPrism(Up, sTunic, Limb, S * 0.24f, 0, 1.15f, 1.46f, 0.05f, 0.055f, 0.065f, 0.065f);
    // The forearms take the belt's swatch, so changing that colour changes both.
    M.AddPrism(Fore, sBelt, Limb, S * 0.24f, 0, 0.92f, 1.17f, 0.042f, 0.045f, 0.05f, 0.05f);
    M.AddBox(Hand, sSkin, {S * 0.24f, 0.87f, 0}, {0.035f, 0, 0}, {0, 0.05f, 0}, {0, 0, 0.045f});
    const Integer Thigh = Side ? bThighR : bThighL, Shin = Side ? bShinR : bShinL, Foot = Side ? bFootR : bFootL;
    M.AddPrism(Thigh, sTrousers, Limb, S * 0.1f, 0, 0.5f, 0.94f, 0.07f, 0.075f, 0.085f, 0.085f);
    M.AddPrism(Shin, sBoots, Limb, S * 0.1f, 0, 0.1f, 0.53f, 0.055f, 0.06f, 0.07f, 0.072f);
    M.AddBox(Foot, sBoots, {S * 0.1f, 0.05f, 0.045f}, {0.055f, 0, 0}, {0, 0.05f, 0}, {0, 0, 0.11f});
  }
  // Shield on the left forearm, sword in the right hand pointing down the arm.
  M.AddBox(bForearmL, sShield, {0.31f, 1.02f, 0.02f}, {0.018f, 0, 0}, {0, 0.2f, 0}, {0, 0, 0.15f});
  M.AddBox(bForearmL, sShieldRim, {0.33f, 1.02f, 0.02f}, {0.01f, 0, 0}, {0, 0.06f, 0}, {0, 0, 0.05f});
  // The sword parts hang on the hand, so the attack keys can swing the blade with bHandR alone
  // (-20, then -40 degrees). The shield hangs on the forearm and ignores the hand.
  M.AddBox(bHandR, sHilt, {-0.24f, 0.87f, 0}, {0.02f, 0, 0}, {0, 0.07f, 0}, {0, 0, 0.02f});
  M.AddBox(bHandR, sMetal, {-0.24f, 0.79f, 0}, {0.02f, 0, 0}, {0, 0.015f, 0}, {0, 0, 0.09f});
  M.AddBox(bHandR, sBlade, {-0.24f, 0.43f, 0}, {0.008f, 0, 0}, {0, 0.35f, 0}, {0, 0, 0.032f});
  return M;
}

// Finds the cycle that holds the frame, blends the two keys around its phase and chains the bones
// from the pelvis outwards. The poses carry bind-pose points straight to their posed place in
// model space.
std::vector<TArtPose> ArtSoldierPose(Integer AFrame)
{
  // A frame outside every cycle falls back to idle, where the clamp in ArtSmooth makes the result
  // idle's first key.
  const TArtAnimation* Animation = &ArtAnimations().front();
  for (const TArtAnimation& A : ArtAnimations())
    if (AFrame >= A.Cycle.First && AFrame < A.Cycle.First + A.Cycle.Count)
      Animation = &A;
  const TArtCycle& C = Animation->Cycle;
  // A looping cycle comes back to its first key after its last frame; one played once ends on its last key.
  const Single Phase = C.Loop ? Single(AFrame - C.First) / Single(C.Count) : Single(AFrame - C.First) / Single(C.Count - 1);
  const std::vector<TArtKeyPose>& Keys = Animation->Keys;
  // Ends on the last key at or before the phase. Walk frame 22 has phase 6 / 16 = 0.375, so K is 1
  // (the key at 0.25) and the blend is halfway to the key at 0.5.
  size_t K = 0;
  while (K + 1 < Keys.size() && Keys[K + 1].At <= Phase)
    ++K;
  const TArtKeyPose& A = Keys[K];
  const TArtKeyPose& B = K + 1 < Keys.size() ? Keys[K + 1] : (C.Loop ? Keys.front() : Keys[K]);
  // After the last key a loop runs on to 1, where its first key stands again: walk frame 30 has
  // phase 0.875, halfway from 0.75 to 1.
  const Single Span = (K + 1 < Keys.size() ? B.At : 1.0f) - A.At;
  // The smooth step slows the motion at every key instead of turning sharply there. At the last
  // frame of the fall A and B are both the key at 1, so Span is 0 and the test avoids a division
  // by zero.
  const Single T = Span > 0 ? ArtSmooth(0, 1, (Phase - A.At) / Span) : 0;
  const auto AnglesA = ArtKeyAngles(A), AnglesB = ArtKeyAngles(B);
  const auto Lerp = [T](Single X, Single Y) { return X + (Y - X) * T; };

  std::vector<TArtPose> Poses(cBones);
  // Runs in index order, so that Poses[D.Parent] is already filled when a child needs it.
  for (Integer I = 0; I < cBones; ++I) {
    const TVector3f& GA = AnglesA[size_t(I)];
    const TVector3f& GB = AnglesB[size_t(I)];
    Single Pitch = Lerp(GA.X, GB.X), Turn = Lerp(GA.Y, GB.Y), Roll = Lerp(GA.Z, GB.Z);
    // Only the pelvis takes the root pitch; the other bones inherit it through their parents, and
    // adding it to them too would count it twice.
    if (I == bPelvis)
      Pitch += Lerp(A.RootPitch, B.RootPitch);
    // The rightmost rotation acts first: roll about z, then pitch about x, then turn about y.
    // Another order would give different poses from the same key angles.
    const TQuaternion Local = ArtQuatMul(ArtQuatAxis({0, 1, 0}, Turn * cDegree),
                                         ArtQuatMul(ArtQuatAxis({1, 0, 0}, Pitch * cDegree), ArtQuatAxis({0, 0, 1}, Roll * cDegree)));
    // The translation is the pivot minus the turned pivot, which leaves the joint in place. For a
    // pivot at (0, 1, 0) and 90 degrees about x, the turned pivot is (0, 0, 1) and the translation
    // (0, 1, -1), which add up to the pivot again.
    const TArtBoneDef& D = ArtBones[I];
    // The bone turns about its joint, then moves as its parent does.
    const TArtPose Turned{Local, ArtSub(D.Pivot, ArtQuatRotate(Local, D.Pivot))};
    if (D.Parent < 0) {
      Poses[size_t(I)] = {Turned.Rotation, ArtAdd(Turned.Translation, {0, Lerp(A.RootY, B.RootY), 0})};
    } else {
      const TArtPose& P = Poses[size_t(D.Parent)];
      // The parent acts after the bone's own turn: rotations multiply with the parent on the left,
      // and the parent's whole pose is applied to the child's translation.
      Poses[size_t(I)] = {ArtQuatMul(P.Rotation, Turned.Rotation), P.Apply(Turned.Translation)};
    }
  }
  return Poses;
}

namespace {

// Four columns of 16 pixels make a texture 64 pixels square. ArtSoldierOSS and ArtSoldierPalette
// both work from these values, so texture coordinates and painted cells stay in step.
constexpr Integer cSwatchSide = 16, cPaletteColumns = 4;

TOSSSample ArtSoldierOSS(const TArtSoldier& ASoldier, Integer ADetail)
{
  const TArtMesh M = ArtSoldierMesh(ASoldier, ADetail);
  TOSSSample S;
  S.Frames = ArtSoldierFrameCount();
  S.Vertices = M.Positions;
  S.VertexIndices = M.Triangles;
  // There is exactly one texture coordinate per vertex, in the same order, so the triangles serve
  // for both index lists.
  S.TexIndices = M.Triangles;
  const Single Side = Single(cSwatchSide * cPaletteColumns);
  for (size_t I = 0; I < M.Positions.size(); ++I) {
    // Each vertex takes a point of its part's swatch by where it lies, so the weave of the swatch
    // shows across the part; a margin keeps the filtering inside the swatch.
    const Integer Swatch = M.Swatches[I];
    const TVector3f& P = M.Positions[I];
    // U is centred on the body's axis and clamped, while V takes the fraction of the height and so
    // starts again every 0.4. A vertex at (0.1, 1, 0.1) gets U = 0.8 and V = 0.5.
    const Single U = std::clamp(0.5f + (P.X + P.Z) * 1.5f, 0.0f, 1.0f), V = P.Y * 2.5f - std::floor(P.Y * 2.5f);
    // For that vertex in swatch 6, column 2 and row 1, this gives (2 + 0.15 + 0.56) / 4 = 0.6775
    // and (1 + 0.15 + 0.35) / 4 = 0.375. The margin is 2.4 pixels on each side.
    S.TexCoords.push_back({(Single(Swatch % cPaletteColumns) + 0.15f + 0.7f * U) * cSwatchSide / Side,
                           (Single(Swatch / cPaletteColumns) + 0.15f + 0.7f * V) * cSwatchSide / Side});
    // One bone with full weight for each vertex keeps the parts rigid.
    S.Weights.push_back({{M.Bones[I], 1}});
  }
  S.Tracks.resize(cBones);
  // Tracks are stored by bone and then frame, but the frames form the outer loop so that each
  // whole-body pose is worked out once.
  for (Integer F = 0; F < S.Frames; ++F) {
    const std::vector<TArtPose> Poses = ArtSoldierPose(F);
    for (Integer B = 0; B < cBones; ++B) {
      const TArtPose& P = Poses[size_t(B)];
      // The file holds the conjugate's vector part: the reader negates x, y and z.
      S.Tracks[size_t(B)].push_back({P.Translation, TQuaternion{-P.Rotation.X, -P.Rotation.Y, -P.Rotation.Z, P.Rotation.W}});
    }
  }
  return S;
}

String ArtSoldierPalette(const TArtSoldier& ASoldier)
{
  const Integer Side = cSwatchSide * cPaletteColumns;
  TArtCanvas Canvas(Side, Side, {0.5f, 0.5f, 0.5f});
  const TArtNoise Weave(31);
  for (Integer Y = 0; Y < Side; ++Y)
    for (Integer X = 0; X < Side; ++X) {
      // Cells count along rows: pixel (40, 20) lies in column 2 of row 1, which is swatch 6.
      const size_t I = size_t((Y / cSwatchSide) * cPaletteColumns + X / cSwatchSide);
      // The 14 colours leave the last two of the 16 cells in the grey fill. The factor runs from
      // 0.88 to 1.12 and is 1 for a middling noise of 0.5, so the weave keeps the swatch's average
      // colour.
      if (I < ASoldier.Palette.size())
        Canvas.Set(X, Y, ArtScale(ASoldier.Palette[I], 0.88f + 0.24f * Weave.Fractal(Single(X), Single(Y), Single(Side), 16, 2)));
    }
  TBitmap Bitmap;
  Canvas.ToBitmap(Bitmap);
  return WriteTGARaw(Bitmap, true);
}

// Writes the actor as lines of property and value. The paths in it must match the names that
// ArtSoldierFiles gives its files.
String ArtSoldierActor(const TArtSoldier& ASoldier)
{
  const String Name = ASoldier.Name;
  String Out = "section.begin\n";
  for (const char* Line :
       {"Direction.X = 0", "Direction.Y = 0", "Direction.Z = 1", "Up.X = 0", "Up.Y = 1", "Up.Z = 0", "Interval = 60",
        "Reference = aarSkeleton", "AnimationMode = aamLoop", "FrameInterpolation = afpSkin", "DistanceMax = 250",
        "MeshPooled = True", "MeshPoolMinDist = 0", "MeshPoolMaxDist = 200", "UseMeshMaterials = False",
        // The box the figure stands in, not that of its last frame (lying after the fall).
        "CustomExtents = True", "CustomExtentsMin.X = -0.36", "CustomExtentsMin.Y = 0", "CustomExtentsMin.Z = -0.26",
        "CustomExtentsMax.X = 0.36", "CustomExtentsMax.Y = 1.9", "CustomExtentsMax.Z = 0.3"})
    Out += String("   ") + Line + "\n";
  Out += "   Animations.LoadFromFile = .\\data\\actors\\" + Name + ".aaf\n";
  Out += "   TransformationFrameList.LoadFromFile = .\\data\\actors\\" + Name + ".tlf\n";
  Out += "   ActorList.Items.0.Name = Body\n";
  // The ranges must meet: the near model ends at 40 where the far one begins, and that one ends at
  // 200, the same distance as ImposterBuilder.MinDistance below.
  const struct { Integer Min, Max; const char* File; } Levels[] = {{0, 40, ""}, {40, 200, "_far"}};
  for (Integer L = 0; L < 2; ++L) {
    const String Item = Format("   ActorList.Items.0.LODList.Items.%d.", L);
    Out += Item + Format("DistanceMin = %d\n", Levels[L].Min);
    Out += Item + Format("DistanceMax = %d\n", Levels[L].Max);
    Out += Item + "FrameInterpolation = afpSkin\n";
    Out += Item + "MeshObjects.LoadFromFile = .\\data\\models\\" + Name + Levels[L].File + ".oss\n";
  }
  for (const char* Line : {"ImposterBuilder.Impostored = True", "ImposterBuilder.SampleSize = 32",
                           "ImposterBuilder.Samples = 8", "ImposterBuilder.MinDistance = 200"})
    Out += String("   ActorList.Items.0.") + Line + "\n";
  return Out + "section.end\n";
}

// Gives the number of cycles, then a line for each with its first and last frame. The last frame
// is included, hence the - 1: walk is written as 16,31.
String ArtSoldierCycleList()
{
  String Out = Format("AAF\n%d\n", Integer(ArtSoldierCycles().size()));
  for (const TArtCycle& C : ArtSoldierCycles())
    Out += Format("\"%s\",%d,%d,-1\n", C.Name, C.First, C.First + C.Count - 1);
  return Out;
}

// The figure walks and runs in place: every frame keeps it where it stands.
String ArtSoldierFrames()
{
  // Each frame gets a zero translation and an identity rotation. The count comes from
  // ArtSoldierFrameCount, as it does for the model's tracks, so the two lists stay equally long.
  String Out;
  for (Integer F = 0; F < ArtSoldierFrameCount(); ++F)
    Out += "0 0 0\n0 0 0 1\n";
  return Out;
}

}  // namespace

// Names are relative to the data folder. Both detail levels share one palette texture, since their
// coordinates use the same cells, and the cycle and frame lists have the same content for every
// soldier.
std::vector<TArtFile> ArtSoldierFiles()
{
  std::vector<TArtFile> Files;
  for (const TArtSoldier& S : ArtSoldiers()) {
    const String Name = S.Name;
    Files.push_back({"models/" + Name + ".oss", WriteOSSSample(ArtSoldierOSS(S, 0))});
    Files.push_back({"models/" + Name + "_far.oss", WriteOSSSample(ArtSoldierOSS(S, 1))});
    Files.push_back({"models/" + Name + ".tga", ArtSoldierPalette(S)});
    Files.push_back({"actors/" + Name + ".actor", ArtSoldierActor(S)});
    Files.push_back({"actors/" + Name + ".aaf", ArtSoldierCycleList()});
    Files.push_back({"actors/" + Name + ".tlf", ArtSoldierFrames()});
  }
  // The knight's own art is older than the generator; its cycles list is written here.
  Files.push_back(ArtKnightCycles());
  return Files;
}

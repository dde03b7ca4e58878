// polyline.cpp - ordering, brackets, interpolation, key merging and turning of point lists.
#include "game/players/polyline.h"

#include "game/players/group_math.h"

using namespace group_math;

void OrderPointsAlongDirection(const TAffineVectorList* ASource, const TVector3f& ADirection,
                               TAffineVectorList* ADestination)
{
  if (!ASource || !ADestination || ASource->Count() == 0)
    return;
  // Emptying comes before the first read, so source and destination must be different lists.
  ADestination->Empty();
  const TAffineVectorList& S = *ASource;
  Integer I = 0;
  for (;;) {
    ADestination->Add(S[I]);
    // The walk ends only at the last source point, so the result ends there too; points passed
    // over by a jump are dropped.
    if (I == S.Count() - 1)
      return;
    Integer Best = I + 1;
    Single BestCosine = Cosine(ADirection, Sub(S[Best], S[I]));
    // Ties go to the later point, which skips the middle of a straight run: along X from 0, points
    // at 1 and 2 both have cosine 1 and 2 is taken.
    for (Integer J = I + 2; J < S.Count(); ++J)
      if (const Single C = Cosine(ADirection, Sub(S[J], S[I])); C >= BestCosine) {
        Best = J;
        BestCosine = C;
      }
    I = Best;
  }
}

bool FindKeyBracket(const TAffineVectorList* AList, Single AX, TVector3f& ALo, TVector3f& AHi)
{
  ALo = AHi = {};
  if (!AList || AList->Count() == 0)
    return false;
  const TAffineVectorList& L = *AList;
  if (AX <= L[0].X) {
    ALo = AHi = L[0];
    return false;
  }
  if (AX >= L[L.Count() - 1].X) {
    ALo = AHi = L[L.Count() - 1];
    return false;
  }
  // Half-open, so AHi.X is strictly greater than ALo.X and BoundaryZ can divide by the difference.
  for (Integer I = 0; I + 1 < L.Count(); ++I)
    if (L[I].X <= AX && AX < L[I + 1].X) {
      ALo = L[I];
      AHi = L[I + 1];
      return true;
    }
  // Why: a list that is not sorted by X has no bracket; its last point stands for it.
  ALo = AHi = L[L.Count() - 1];
  return false;
}

namespace {

Single BoundaryZ(const TAffineVectorList* AList, Single AX)
{
  // Without a bracket Lo is the chosen end point, or zero for a nil or empty list. Inside one,
  // points at X 2 and 4 with Z 10 and 20 give 15 at X 3.
  TVector3f Lo, Hi;
  if (FindKeyBracket(AList, AX, Lo, Hi))
    return Lo.Z + (Hi.Z - Lo.Z) * (AX - Lo.X) / (Hi.X - Lo.X);
  return Lo.Z;
}

}  // namespace

Single InterpolateBoundaryPair(const TAffineVectorList* AListA, const TAffineVectorList* AListB, TVector3f& AA,
                               TVector3f& AB, Single AX)
{
  const Single ZA = BoundaryZ(AListA, AX), ZB = BoundaryZ(AListB, AX);
  AA = {AX, 0, ZA};
  AB = {AX, 0, ZB};
  return AListA && AListB ? ZA - ZB : 0;
}

void MergeBoundaryKeys(const TAffineVectorList* AListA, const TAffineVectorList* AListB, TSingleList* AKeys)
{
  if (!AKeys)
    return;
  AKeys->Empty();
  const Integer NA = AListA ? AListA->Count() : 0, NB = AListB ? AListB->Count() : 0;
  if (NA > 0 && NB > 0) {
    Integer I = 0, J = 0;
    // Both lists must be sorted by X. From 0, 2, 5 and 0, 3 come 0, 2, 3: the second list is then
    // used up and 5 is not added.
    while (I < NA && J < NB) {
      const Single A = (*AListA)[I].X, B = (*AListB)[J].X;
      if (A < B) {
        AKeys->Add(A);
        ++I;
      } else if (B < A) {
        AKeys->Add(B);
        ++J;
      } else {
        AKeys->Add(A);
        ++I;
        ++J;
      }
    }
    return;
  }
  const TAffineVectorList* One = NA > 0 ? AListA : NB > 0 ? AListB : nullptr;
  for (Integer I = 0; One && I < One->Count(); ++I)
    AKeys->Add((*One)[I].X);
}

void RotatePointsAroundY(const TAffineVectorList* ASource, TAffineVectorList* ADestination, Single AAngle)
{
  if (!ASource || !ADestination)
    return;
  // Sized first because the loop assigns by index and does not append.
  ADestination->SetCount(ASource->Count());
  for (Integer K = 0; K < ASource->Count(); ++K)
    (*ADestination)[K] = Turn((*ASource)[K], AAngle);
}

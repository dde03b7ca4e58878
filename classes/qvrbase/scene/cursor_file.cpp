/*
 * Reads a whole cursor stream into memory, lets ReadDirectoryPicture choose and decode an entry,
 * and takes the hot spot from that same entry's bytes. A second routine splits a decoded picture
 * into mask and colour bitmaps. Neither keeps state between calls.
 */
#include "qvrbase/scene/cursor_file.h"

#include <algorithm>

#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

constexpr const char* cCursorWhat = "Cursor file is not valid";

Word CursorLE16(const Byte* P) { return Word(P[0] | P[1] << 8); }

}  // namespace

void ReadCursorFile(TStream* AStream, TCursorImage& AOut)
{
  if (!AStream)
    throw EInvalidGraphic(Format("%s: no stream", cCursorWhat));
  const Int64 Left = AStream->Size() - AStream->Position();
  constexpr Int64 Limit = Int64(64) * 1024 * 1024;
  // Six bytes are the directory header, so the two words tested below can be read; the upper limit
  // bounds the allocation.
  if (Left < 6 || Left > Limit)
    throw EInvalidGraphic(Format("%s: %d bytes", cCursorWhat, Left));
  String Data(size_t(Left), '\0');
  AStream->ReadBuffer(Data.data(), Left);
  const auto* P = reinterpret_cast<const Byte*>(Data.data());
  const Int64 Size = Left;
  if (CursorLE16(P) != 0 || CursorLE16(P + 2) != 2)
    throw EInvalidGraphic(Format("%s: not a cursor directory", cCursorWhat));
  TBitmap Result;
  const Byte* E = nullptr;
  ReadDirectoryPicture(P, Size, false, cCursorWhat, "cursor", Result, E);
  if (Result.Width() > cMaxCursorSide || Result.Height() > cMaxCursorSide)
    throw EInvalidGraphic(Format("%s: an image of %d x %d is above 256 x 256", cCursorWhat, Result.Width(), Result.Height()));
  Result.SetPixelFormat(pf32bit);
  // AOut is first written here, after the checks, so a rejected file leaves it unchanged.
  AOut.Picture.Assign(&Result);
  // The spot is clamped into the picture: x 40 in a 32-pixel-wide image becomes 31.
  AOut.SpotX = std::min<Integer>(CursorLE16(E + 4), Result.Width() - 1);
  AOut.SpotY = std::min<Integer>(CursorLE16(E + 6), Result.Height() - 1);
}

void CursorMaskAndColor(const TBitmap& APicture, TBitmap& AMask, TBitmap& AColor)
{
  // The conversion to 32 bits works on a copy because APicture is const.
  TBitmap Source;
  Source.Assign(&APicture);
  Source.SetPixelFormat(pf32bit);
  const Integer W = Source.Width(), H = Source.Height();
  AMask.SetPixelFormat(pf24bit);
  AMask.SetSize(W, H);
  AColor.SetPixelFormat(pf24bit);
  AColor.SetSize(W, H);
  for (Integer Y = 0; Y < H; ++Y) {
    const Byte* S = Source.ScanLine(Y);
    Byte* M = AMask.ScanLine(Y);
    Byte* C = AColor.ScanLine(Y);
    for (Integer X = 0; X < W; ++X, S += 4, M += 3, C += 3) {
      M[0] = M[1] = M[2] = Byte(255 - S[3]);
      C[0] = S[0];
      C[1] = S[1];
      C[2] = S[2];
    }
  }
}

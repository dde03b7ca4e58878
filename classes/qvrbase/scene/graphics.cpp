// graphics.cpp - BMP, ICO and JPEG reading and writing for the picture classes.
#include "qvrbase/scene/graphics.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

// Little-endian field readers over a byte block of known size.
Cardinal GraphicsLE32(const Byte* P) { return Cardinal(P[0]) | Cardinal(P[1]) << 8 | Cardinal(P[2]) << 16 | Cardinal(P[3]) << 24; }
// The operands are promoted to int before the shift, so the sum is narrowed back to a Word; bytes
// 34 12 give 0x1234.
Word GraphicsLE16(const Byte* P) { return Word(P[0] | P[1] << 8); }
void GraphicsPut32(Byte* P, Cardinal V) { P[0] = Byte(V); P[1] = Byte(V >> 8); P[2] = Byte(V >> 16); P[3] = Byte(V >> 24); }
void GraphicsPut16(Byte* P, Word V) { P[0] = Byte(V); P[1] = Byte(V >> 8); }

// Reads exactly ACount bytes or raises EInvalidGraphic naming AWhat.
void GraphicsReadExact(TStream* AStream, void* ABuffer, Int64 ACount, const char* AWhat)
{
  // The length is checked before the read, so a short stream ends in a picture error that names
  // the caller's format and nothing is consumed.
  if (ACount < 0 || AStream->BytesLeft() < ACount)
    throw EInvalidGraphic(Format("%s: the data ends early", AWhat));
  AStream->ReadBuffer(ABuffer, ACount);
}

// The rest of a stream as bytes, refused beyond ALimit.
String GraphicsReadRest(TStream* AStream, Int64 ALimit, const char* AWhat)
{
  const Int64 Left = AStream->BytesLeft();
  // The limit is tested before the string is allocated, so an oversized stream costs no memory.
  if (Left > ALimit)
    throw EInvalidGraphic(Format("%s: the data is too large (%d bytes)", AWhat, Left));
  String Data(size_t(Left), '\0');
  if (Left > 0)
    AStream->ReadBuffer(Data.data(), Left);
  return Data;
}

// Compares the detected format name with the expected one. A recognised but different format is
// named in the message, which tells a wrongly named file from a damaged one.
void GraphicsCheckSignature(const Byte* AData, Int64 ACount, const char* AExpected, const char* AWhat)
{
  const String Found = PictureSignatureName(AData, ACount);
  if (Found != AExpected) {
    if (Found.empty())
      throw EInvalidGraphic(Format("%s: the data is not a %s picture", AWhat, AExpected));
    throw EInvalidGraphic(Format("%s: the data is a %s picture, not %s", AWhat, Found, AExpected));
  }
}

// One extension of the picture format list. A class may own several entries, as the JPEG class
// does with jpg and jpeg.
struct TGraphicFileFormat
{
  String Extension;
  String Description;
  TGraphicClass Class;
};

// Holds the format list in a function-local static, so it exists before its first use, even when a
// registration runs during static initialisation. Callers get the live list and may change it.
std::vector<TGraphicFileFormat>& PictureFileFormats()
{
  static std::vector<TGraphicFileFormat> Formats = {
      {"ico", "Icon", &TIcon::StaticClass()},
      {"bmp", "Bitmap", &TBitmap::StaticClass()},
      {"jpg", "JPEG Image File", &TJPEGImage::StaticClass()},
      {"jpeg", "JPEG Image File", &TJPEGImage::StaticClass()},
  };
  return Formats;
}

// libjpeg error handling: errors jump back to the reader, which then raises.
struct TJpegErrorManager
{
  // Must stay the first member: libjpeg hands back a pointer to this part, and the handlers cast
  // it to the whole structure.
  jpeg_error_mgr Public;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
  // Set by JpegEmitMessage and polled by the reader, because libjpeg treats missing data as a mere
  // warning and goes on decoding.
  bool EndedEarly;
};

// libjpeg requires that its error_exit handler does not return. The text is formatted first, while
// the library's state is still intact, and the jump then lands in the setjmp branch of the running
// load or save.
void JpegErrorExit(j_common_ptr AInfo)
{
  auto* Manager = reinterpret_cast<TJpegErrorManager*>(AInfo->err);
  (*AInfo->err->format_message)(AInfo, Manager->Message);
  std::longjmp(Manager->Jump, 1);
}

// Replaces the library's default output, which would print to stderr.
void JpegOutputMessage(j_common_ptr) {}

// Warnings are ignored but for data that ends early (the file, or a scan's data segment cut by a
// marker), which the reader refuses.
void JpegEmitMessage(j_common_ptr AInfo, int ALevel)
{
  if (ALevel < 0 && (AInfo->err->msg_code == JWRN_JPEG_EOF || AInfo->err->msg_code == JWRN_HIT_MARKER))
    reinterpret_cast<TJpegErrorManager*>(AInfo->err)->EndedEarly = true;
}

// A Huffman-coded scan spends at least one bit on each 8 x 8 block of a component it codes, and a
// component has at least one block per 32 x 32 pixels: such a stream holds at most this many pixels
// per byte. Arithmetic-coded pictures are held to the same bound; small pictures pass whatever
// their size.
constexpr Int64 JpegMaxPixelsPerByte = 8192;
// 1,048,576 pixels, for example 1024 x 1024; up to this count the ratio of pixels to bytes is not
// tested.
constexpr Int64 JpegAlwaysAcceptedPixels = Int64(1) << 20;

}  // namespace

// Common size gate for new bitmaps and decoded headers. Zero and negative sides are refused here,
// so callers that allow an empty picture must skip the call, as SetSize does. The parameters are
// 64-bit so that the product of two 32-bit sides cannot overflow.
void CheckPictureSize(Int64 AWidth, Int64 AHeight, const char* AWhat)
{
  if (AWidth <= 0 || AHeight <= 0)
    throw EInvalidGraphic(Format("%s: invalid picture size %d x %d", AWhat, AWidth, AHeight));
  if (AWidth > MaxPictureSide || AHeight > MaxPictureSide || AWidth * AHeight > MaxPicturePixels)
    throw EInvalidGraphic(Format("%s: picture size %d x %d is too large", AWhat, AWidth, AHeight));
}

// Names a format by its leading bytes alone and returns an empty string for unknown data. The
// names are compared as text by GraphicsCheckSignature and ReadDirectoryPicture, so changing a
// spelling here changes what those accept.
String PictureSignatureName(const Byte* AData, Int64 ACount)
{
  auto Starts = [&](std::initializer_list<int> ABytes) {
    // Data shorter than the signature cannot match, which also keeps the loop below inside the
    // buffer.
    if (ACount < Int64(ABytes.size()))
      return false;
    int I = 0;
    for (int B : ABytes)
      if (AData[I++] != B)
        return false;
    return true;
  };
  if (Starts({'B', 'M'}))
    return "BMP";
  if (Starts({0xFF, 0xD8, 0xFF}))
    return "JPEG";
  if (Starts({0x89, 'P', 'N', 'G'}))
    return "PNG";
  if (Starts({'D', 'D', 'S', ' '}))
    return "DDS";
  if (Starts({0, 0, 1, 0}) || Starts({0, 0, 2, 0}))
    return "ICO";
  if (Starts({0xD7, 0xCD, 0xC6, 0x9A}) || Starts({1, 0, 0, 0}))
    return "metafile";
  return String();
}

// TGraphic ---------------------------------------------------------------------------------------

const TMetaClass& TGraphic::StaticClass()
{
  // The meta class is built on the first call, and asking the parent for its own makes sure that
  // the parent's exists first.
  static const TMetaClass M("TGraphic", &TPersistent::StaticClass(), FactoryOf<TGraphic>());
  return M;
}

void TGraphic::Changed()
{
  if (OnChange)
    OnChange(this);
}

// Opens the file and leaves the decoding to the derived class through the virtual LoadFromStream.
// Other programs may read the file meanwhile but not write it.
void TGraphic::LoadFromFile(const String& APath)
{
  TFileStream Stream(APath, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&Stream);
}

void TGraphic::SaveToFile(const String& APath) const
{
  TFileStream Stream(APath, fmCreate);
  SaveToStream(&Stream);
}

// TBitmap ----------------------------------------------------------------------------------------

const TMetaClass& TBitmap::StaticClass()
{
  static const TMetaClass M("TBitmap", &TGraphic::StaticClass(), FactoryOf<TBitmap>());
  return M;
}

// The format is set in the initialiser because SetSize computes the buffer length from the bytes
// per pixel.
TBitmap::TBitmap(Integer AWidth, Integer AHeight, TPixelFormat AFormat) : FPixelFormat(AFormat)
{
  SetSize(AWidth, AHeight);
}

// Discards the old pixels: the whole buffer is refilled with zeros, which is black, and fully
// transparent in the 32-bit format. Negative sides count as 0, and a bitmap with a zero side is a
// valid empty one.
void TBitmap::SetSize(Integer AWidth, Integer AHeight)
{
  FWidth = std::max(0, AWidth);
  FHeight = std::max(0, AHeight);
  if (FWidth && FHeight)
    CheckPictureSize(FWidth, FHeight, "Bitmap");
  FData.assign(size_t(FWidth) * size_t(FHeight) * size_t(BytesPerPixel()), 0);
  Changed();
}

// Converts the pixels in place of clearing them. Going to 32 bits makes each pixel opaque; going
// to 24 bits drops the alpha values. Nothing is notified when the format stays the same.
void TBitmap::SetPixelFormat(TPixelFormat AFormat)
{
  if (AFormat == FPixelFormat)
    return;
  const size_t Count = size_t(FWidth) * size_t(FHeight);
  std::vector<Byte> Data(Count * (AFormat == pf32bit ? 4 : 3));
  for (size_t I = 0; I < Count; ++I)
    if (AFormat == pf32bit) {
      std::memcpy(&Data[I * 4], &FData[I * 3], 3);
      Data[I * 4 + 3] = 255;
    } else
      std::memcpy(&Data[I * 3], &FData[I * 4], 3);
  FData = std::move(Data);
  FPixelFormat = AFormat;
  Changed();
}

// Pixels lie in memory as blue, green, red, while a TColor has red in its lowest byte: the bytes
// 10 20 30 (hex) give 0x102030. Alpha is not reported. The coordinates must lie inside the bitmap.
TColor TBitmap::GetPixel(Integer AX, Integer AY) const
{
  const Byte* P = ScanLine(AY) + size_t(AX) * BytesPerPixel();
  return TColor(P[2] | P[1] << 8 | P[0] << 16);
}

// The reverse of GetPixel; in the 32-bit format the pixel also becomes opaque. It does not call
// Changed, so a caller that draws many pixels notifies once at the end, as FloodFill does.
void TBitmap::SetPixel(Integer AX, Integer AY, TColor AColor)
{
  Byte* P = ScanLine(AY) + size_t(AX) * BytesPerPixel();
  P[0] = Byte(AColor >> 16);
  P[1] = Byte(AColor >> 8);
  P[2] = Byte(AColor);
  if (FPixelFormat == pf32bit)
    P[3] = 255;
}

// Fills the area of equal colour that is connected to the start pixel horizontally or vertically,
// not diagonally. Each step widens one pixel to its full horizontal run, paints it and queues the
// matching runs above and below.
void TBitmap::FloodFill(Integer AX, Integer AY, TColor AColor)
{
  if (AX < 0 || AY < 0 || AX >= FWidth || AY >= FHeight)
    return;
  const TColor Old = GetPixel(AX, AY);
  // GetPixel returns 24 bits, so the upper byte is cut off to make the comparison below
  // meaningful.
  const TColor New = AColor & 0xFFFFFF;
  // Without this exit a painted pixel would still match the old colour and the loop would queue
  // the same runs forever.
  if (Old == New)
    return;
  // Why a run per row: each pixel is pushed at most once per neighbouring run, so the stack stays
  // within the area's rows.
  std::vector<std::pair<Integer, Integer>> Stack{{AX, AY}};
  while (!Stack.empty()) {
    const auto [X, Y] = Stack.back();
    Stack.pop_back();
    // A run can be queued from more than one neighbour; by the time it is popped again it may
    // already be painted.
    if (GetPixel(X, Y) != Old)
      continue;
    Integer Left = X, Right = X;
    while (Left > 0 && GetPixel(Left - 1, Y) == Old)
      --Left;
    while (Right + 1 < FWidth && GetPixel(Right + 1, Y) == Old)
      ++Right;
    for (Integer I = Left; I <= Right; ++I)
      SetPixel(I, Y, New);
    for (const Integer Row : {Y - 1, Y + 1}) {
      if (Row < 0 || Row >= FHeight)
        continue;
      // Queues just the first pixel of each matching stretch. With a run from 2 to 6 and matches
      // at 2, 3 and 5 in the neighbouring row, 2 and 5 are pushed; the widening step finds the
      // rest.
      bool InRun = false;
      for (Integer I = Left; I <= Right; ++I) {
        const bool Match = GetPixel(I, Row) == Old;
        if (Match && !InRun)
          Stack.emplace_back(I, Row);
        InRun = Match;
      }
    }
  }
  Changed();
}

// Copies the pixels of another graphic through its Pixels bitmap, so an icon or a JPEG image can
// be the source as well. A null source gives an empty 24-bit bitmap, and a graphic without pixels
// an empty one in the current format.
void TBitmap::Assign(const TPersistent* ASource)
{
  if (!ASource) {
    FPixelFormat = pf24bit;
    SetSize(0, 0);
    return;
  }
  if (auto* Graphic = dynamic_cast<const TGraphic*>(ASource)) {
    const TBitmap* Source = Graphic->Pixels();
    if (!Source) {
      SetSize(0, 0);
      return;
    }
    // Compares the pixel source and not ASource, which also covers a graphic that hands out this
    // very bitmap as its pixels.
    if (Source == this)
      return;
    // The fields are set directly, since SetSize would clear a buffer that is replaced anyway and
    // send a second notification.
    FWidth = Source->FWidth;
    FHeight = Source->FHeight;
    FPixelFormat = Source->FPixelFormat;
    FData = Source->FData;
    Changed();
    return;
  }
  TGraphic::Assign(ASource);
}

// Scales the source to this bitmap's present size by picking the nearest lower source pixel,
// without smoothing. The target keeps its size and format, and alpha is copied, not blended.
void TBitmap::StretchDraw(const TGraphic& ASource)
{
  const TBitmap* Source = ASource.Pixels();
  if (!Source || Empty())
    return;
  const int SBpp = Source->BytesPerPixel(), DBpp = BytesPerPixel();
  for (Integer Y = 0; Y < FHeight; ++Y) {
    // The product is taken in 64 bits because two large sides could overflow an Integer. With 4
    // source rows and 8 target rows, row 5 reads source row 5 * 4 / 8 = 2.
    const Integer SY = Integer(Int64(Y) * Source->FHeight / FHeight);
    const Byte* SRow = Source->ScanLine(SY);
    Byte* DRow = ScanLine(Y);
    for (Integer X = 0; X < FWidth; ++X) {
      const Integer SX = Integer(Int64(X) * Source->FWidth / FWidth);
      const Byte* S = SRow + size_t(SX) * SBpp;
      Byte* D = DRow + size_t(X) * DBpp;
      D[0] = S[0];
      D[1] = S[1];
      D[2] = S[2];
      if (DBpp == 4)
        D[3] = SBpp == 4 ? S[3] : 255;
    }
  }
  Changed();
}

// Decodes a bitmap header, its palette and its rows from the current position. AAvailable is the
// number of bytes from that position that belong to the picture, and the stream may hold more.
// AIconForm selects the icon layout, with a transparency mask after the colours. APixelPosition is
// a stream position, not an offset from the header; a negative value means that the pixels follow
// directly.
void ReadDIB(TStream* AStream, Int64 AAvailable, TBitmap& ABitmap, bool AIconForm, const char* AWhat, Int64 APixelPosition)
{
  const Int64 DIBStart = AStream->Position();
  Byte Header[40];
  if (AAvailable < 40)
    throw EInvalidGraphic(Format("%s: the bitmap header ends early", AWhat));
  GraphicsReadExact(AStream, Header, 40, AWhat);
  const Cardinal HeaderSize = GraphicsLE32(Header);
  if (HeaderSize < 40 || HeaderSize > 124)
    throw EInvalidGraphic(Format("%s: unsupported bitmap header size %d", AWhat, Int64(HeaderSize)));
  if (HeaderSize > AAvailable)
    throw EInvalidGraphic(Format("%s: the bitmap header ends early", AWhat));
  // The fields are signed 32-bit values, widened so that negating even the lowest possible height
  // below cannot overflow.
  const Int64 Width = Integer(GraphicsLE32(Header + 4));
  Int64 Height = Integer(GraphicsLE32(Header + 8));
  const Word Bits = GraphicsLE16(Header + 14);
  const Cardinal Compression = GraphicsLE32(Header + 16);
  Cardinal ColorsUsed = GraphicsLE32(Header + 32);
  // A negative height marks rows stored from the top down. The sign has to be noted before it is
  // removed, and the icon form ignores it.
  const bool TopDown = Height < 0 && !AIconForm;
  if (Height < 0)
    Height = -Height;
  // An icon's header counts the colour rows and the mask rows together: a 32 x 32 image states a
  // height of 64.
  if (AIconForm)
    Height /= 2;
  CheckPictureSize(Width, Height, AWhat);
  if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 24 && Bits != 32)
    throw EInvalidGraphic(Format("%s: unsupported bit count %d", AWhat, Integer(Bits)));
  // Bit fields: the masks follow a 40-byte header or sit inside a longer one.
  Cardinal Masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  // Counts the bytes used since the start of the header, to be held against AAvailable later; each
  // read or skip below has to add to it.
  Int64 Consumed = 40;
  if (Compression == 3 && Bits == 32) {
    Byte MaskBytes[12];
    GraphicsReadExact(AStream, MaskBytes, 12, AWhat);
    Consumed += 12;
    for (int I = 0; I < 3; ++I)
      Masks[I] = GraphicsLE32(MaskBytes + 4 * I);
    // A header of 56 bytes or more has room for a fourth mask: 40 + 12 + 4 = 56. In shorter ones
    // the preset alpha mask stays in force.
    if (HeaderSize >= 56 && HeaderSize - 40 >= 16) {
      Byte AlphaMask[4];
      GraphicsReadExact(AStream, AlphaMask, 4, AWhat);
      Consumed += 4;
      Masks[3] = GraphicsLE32(AlphaMask);
    }
  } else if (Compression != 0)
    throw EInvalidGraphic(Format("%s: unsupported bitmap compression %d", AWhat, Int64(Compression)));
  // Steps over header fields that are not used here. A 124-byte header with masks has 56 bytes
  // consumed, so 68 are skipped; a 40-byte header followed by masks is already past its size and
  // skips nothing.
  if (HeaderSize > Consumed) {
    const Int64 Skip = Int64(HeaderSize) - Consumed;
    if (AStream->BytesLeft() < Skip)
      throw EInvalidGraphic(Format("%s: the bitmap header ends early", AWhat));
    AStream->Seek(Skip, soCurrent);
    Consumed = HeaderSize;
  }
  std::vector<Byte> Palette;
  if (Bits <= 8) {
    const Cardinal MaxColors = 1u << Bits;
    // A count of zero means a full palette. A count above the maximum is cut to it, so the read
    // cannot run past the buffer.
    if (ColorsUsed == 0 || ColorsUsed > MaxColors)
      ColorsUsed = MaxColors;
    // The table has the full size for the bit depth even when the file stores fewer colours, so
    // each index a pixel can hold stays inside it; the missing entries are black.
    Palette.assign(size_t(MaxColors) * 4, 0);
    GraphicsReadExact(AStream, Palette.data(), Int64(ColorsUsed) * 4, AWhat);
    Consumed += Int64(ColorsUsed) * 4;
  }
  // A gap before the pixels is skipped, but an offset that points back into the header or palette
  // is refused. In a plain 24-bit file the header ends at 14 + 40 = 54, and an offset of 54 needs
  // no move.
  if (APixelPosition >= 0 && APixelPosition != AStream->Position()) {
    if (APixelPosition < AStream->Position() || APixelPosition - DIBStart > AAvailable)
      throw EInvalidGraphic(Format("%s: the pixel data offset %d lies outside the file", AWhat, APixelPosition));
    Consumed += APixelPosition - AStream->Position();
    AStream->SetPosition(APixelPosition);
  }
  // Rows are padded to a multiple of 4 bytes. Width 5 at 24 bits is 120 bits, so (120 + 31) / 32 =
  // 4 units, or 16 bytes; its mask row takes 4 bytes.
  const Int64 RowBytes = ((Width * Bits + 31) / 32) * 4;
  const Int64 MaskRowBytes = ((Width + 31) / 32) * 4;
  // The mask of a 32-bit icon is neither required nor read, as such an image takes its
  // transparency from its alpha values.
  const Int64 Needed = RowBytes * Height + (AIconForm && Bits != 32 ? MaskRowBytes * Height : 0);
  // Tested against both the stream and the picture's own share, before the pixel buffer is
  // allocated. The row reads below rely on it.
  if (AStream->BytesLeft() < Needed || AAvailable - Consumed < Needed)
    throw EInvalidGraphic(Format("%s: the pixel data ends early (%d bytes expected)", AWhat, Needed));

  const bool HasAlpha = Bits == 32 && (AIconForm || Masks[3] != 0);
  // Icons get an alpha byte whatever their bit depth, because the mask pass at the end writes to
  // it. The format comes before the size, so that SetSize allocates the buffer for the right
  // format.
  ABitmap.SetPixelFormat(HasAlpha || AIconForm ? pf32bit : pf24bit);
  ABitmap.SetSize(Integer(Width), Integer(Height));
  std::vector<Byte> Row(static_cast<size_t>(RowBytes));
  // Counts the zero bits below a mask, which is the shift that brings its channel down to bit 0:
  // 0x00FF0000 gives 16. An empty mask gives 0 and does not loop.
  auto MaskShift = [](Cardinal AMask) { int S = 0; while (AMask && !(AMask & 1)) { AMask >>= 1; ++S; } return S; };
  const int Shifts[4] = {MaskShift(Masks[0]), MaskShift(Masks[1]), MaskShift(Masks[2]), MaskShift(Masks[3])};
  const int Bpp = ABitmap.BytesPerPixel();
  for (Int64 R = 0; R < Height; ++R) {
    AStream->ReadBuffer(Row.data(), RowBytes);
    // Files normally store the bottom row first, so the first row read goes to the last scan line.
    Byte* D = ABitmap.ScanLine(Integer(TopDown ? R : Height - 1 - R));
    for (Int64 X = 0; X < Width; ++X, D += Bpp) {
      Byte B, G, Rd, A = 255;
      if (Bits == 24) {
        B = Row[X * 3];
        G = Row[X * 3 + 1];
        Rd = Row[X * 3 + 2];
      } else if (Bits == 32) {
        const Cardinal V = GraphicsLE32(&Row[X * 4]);
        Rd = Byte((V & Masks[0]) >> Shifts[0]);
        G = Byte((V & Masks[1]) >> Shifts[1]);
        B = Byte((V & Masks[2]) >> Shifts[2]);
        A = Masks[3] ? Byte((V & Masks[3]) >> Shifts[3]) : 255;
      } else {
        const Int64 Bit = X * Bits;
        const Byte Packed = Row[Bit / 8];
        // Pixels are packed from the highest bits down. At 4 bits, pixel 0 is shifted by 4 and
        // pixel 1 by 0; at 1 bit, pixel 10 lies in byte 1 and is shifted by 8 - 1 - 2 = 5.
        const int Index = (Packed >> (8 - Bits - Bit % 8)) & ((1 << Bits) - 1);
        B = Palette[Index * 4];
        G = Palette[Index * 4 + 1];
        Rd = Palette[Index * 4 + 2];
      }
      D[0] = B;
      D[1] = G;
      D[2] = Rd;
      if (Bpp == 4)
        D[3] = A;
    }
  }
  // The one-bit mask follows the colour rows, also from the bottom up. A set bit makes the pixel
  // fully transparent and leaves its colour alone; the other pixels keep the 255 from the first
  // pass.
  if (AIconForm && Bits != 32) {
    std::vector<Byte> Mask(static_cast<size_t>(MaskRowBytes));
    for (Int64 R = 0; R < Height; ++R) {
      AStream->ReadBuffer(Mask.data(), MaskRowBytes);
      Byte* D = ABitmap.ScanLine(Integer(Height - 1 - R));
      for (Int64 X = 0; X < Width; ++X)
        if (Mask[X / 8] & (0x80 >> (X % 8)))
          D[X * 4 + 3] = 0;
    }
  }
}

// Decodes into a temporary bitmap and takes over its fields at the end, so a failed load leaves
// the present picture as it was.
void TBitmap::LoadFromStream(TStream* AStream)
{
  // The pixel offset in the file header counts from the start of the picture, which need not be
  // the start of the stream.
  const Int64 Start = AStream->Position();
  Byte FileHeader[14];
  // Fewer than 14 bytes are still read, so that the signature check can name a foreign format
  // before the short header is reported.
  const Int64 Got = AStream->BytesLeft() >= 14 ? 14 : AStream->BytesLeft();
  AStream->ReadBuffer(FileHeader, Got);
  GraphicsCheckSignature(FileHeader, Got, "BMP", "Bitmap image is not valid");
  if (Got < 14)
    throw EInvalidGraphic("Bitmap image is not valid: the file header ends early");
  const Cardinal DataOffset = GraphicsLE32(FileHeader + 10);
  const Int64 Available = AStream->BytesLeft();
  TBitmap Result;
  ReadDIB(AStream, Available, Result, false, "Bitmap image is not valid", Start + Int64(DataOffset));
  FWidth = Result.FWidth;
  FHeight = Result.FHeight;
  FPixelFormat = Result.FPixelFormat;
  FData = std::move(Result.FData);
  Changed();
}

// Writes an uncompressed file: 54 bytes of headers, then the rows from the bottom up. A 24-bit
// picture of 5 x 2 has 16-byte rows and makes 54 + 32 = 86 bytes.
void TBitmap::SaveToStream(TStream* AStream) const
{
  const int Bpp = BytesPerPixel();
  const Int64 RowBytes = ((Int64(FWidth) * Bpp * 8 + 31) / 32) * 4;
  const Int64 ImageSize = RowBytes * FHeight;
  Byte Header[54] = {};
  Header[0] = 'B';
  Header[1] = 'M';
  GraphicsPut32(Header + 2, Cardinal(54 + ImageSize));
  GraphicsPut32(Header + 10, 54);
  GraphicsPut32(Header + 14, 40);
  GraphicsPut32(Header + 18, Cardinal(FWidth));
  GraphicsPut32(Header + 22, Cardinal(FHeight));
  GraphicsPut16(Header + 26, 1);
  GraphicsPut16(Header + 28, Word(Bpp * 8));
  GraphicsPut32(Header + 34, Cardinal(ImageSize));
  GraphicsPut32(Header + 38, 2835);
  GraphicsPut32(Header + 42, 2835);
  AStream->WriteBuffer(Header, 54);
  // The padding bytes at the row's end are zeroed once here; the copies below do not reach them.
  std::vector<Byte> Row(static_cast<size_t>(RowBytes), 0);
  for (Integer R = FHeight - 1; R >= 0; --R) {
    std::memcpy(Row.data(), ScanLine(R), size_t(FWidth) * Bpp);
    AStream->WriteBuffer(Row.data(), RowBytes);
  }
}

// TIcon ------------------------------------------------------------------------------------------

const TMetaClass& TIcon::StaticClass()
{
  static const TMetaClass M("TIcon", &TGraphic::StaticClass(), FactoryOf<TIcon>());
  return M;
}

// Copying from another icon also takes its original file bytes, so the copy saves the same data.
// From other graphics just the pixels are taken.
void TIcon::Assign(const TPersistent* ASource)
{
  if (auto* Icon = dynamic_cast<const TIcon*>(ASource)) {
    if (Icon == this)
      return;
    FBitmap.Assign(&Icon->FBitmap);
    FOriginal = Icon->FOriginal;
    Changed();
    return;
  }
  if (!ASource || dynamic_cast<const TGraphic*>(ASource)) {
    FBitmap.Assign(ASource);
    // SaveToStream writes four bytes per pixel straight from the scan lines and depends on this
    // format.
    FBitmap.SetPixelFormat(pf32bit);
    // The kept file no longer describes the new pixels; with it cleared, the next save encodes the
    // bitmap.
    FOriginal.clear();
    Changed();
    return;
  }
  TGraphic::Assign(ASource);
}

// Picks one image from an icon-style directory and decodes it into APicture. The largest area
// wins, then, with AByDepth, the greater bit depth; among equals the first stays. From 32 x 32 at
// 8 bits, 48 x 48 at 4 and 48 x 48 at 32 the last is taken. The caller must supply at least 6
// bytes. AEntry points into AData and is valid as long as that is.
void ReadDirectoryPicture(const Byte* AData, Int64 ASize, bool AByDepth, const char* AWhat, const char* AKind,
                          TBitmap& APicture, const Byte*& AEntry)
{
  const Byte* P = AData;
  const Int64 Size = ASize;
  const Word Count = GraphicsLE16(P + 4);
  if (Count == 0 || 6 + Int64(Count) * 16 > Size)
    throw EInvalidGraphic(Format("%s: the directory of %d images does not fit the file", AWhat, Integer(Count)));
  int Best = -1;
  Int64 BestArea = -1;
  int BestBits = -1;
  for (int I = 0; I < Count; ++I) {
    const Byte* E = P + 6 + I * 16;
    const Cardinal Bytes = GraphicsLE32(E + 8), Offset = GraphicsLE32(E + 12);
    // The offset is tested first, so the subtraction cannot go below zero. One bad entry refuses
    // the whole file, even if another image would be chosen.
    if (Offset > Size || Bytes > Size - Offset || Bytes < 4)
      throw EInvalidGraphic(Format("%s: image %d lies outside the file", AWhat, I));
    // PNG images are passed over because ReadDIB cannot decode them; the load fails just when
    // nothing else remains.
    if (PictureSignatureName(P + Offset, Bytes) == "PNG")
      continue;
    // The directory has one byte per side, and 0 stands for 256.
    const Int64 W = E[0] ? E[0] : 256, H = E[1] ? E[1] : 256;
    const int Bits = AByDepth ? GraphicsLE16(E + 6) : 0;
    if (W * H > BestArea || (W * H == BestArea && Bits > BestBits)) {
      Best = I;
      BestArea = W * H;
      BestBits = Bits;
    }
  }
  if (Best < 0)
    throw EInvalidGraphic(Format("%s: PNG-compressed %s images are not supported", AWhat, AKind));
  AEntry = P + 6 + Best * 16;
  const Cardinal Bytes = GraphicsLE32(AEntry + 8), Offset = GraphicsLE32(AEntry + 12);
  // The image gets a stream of its own, so reading cannot run on into the neighbouring images.
  TMemoryStream Image;
  Image.WriteBuffer(P + Offset, Bytes);
  Image.SetPosition(0);
  ReadDIB(&Image, Bytes, APicture, true, AWhat);
}

// Consumes the rest of the stream, up to 256 MB, and keeps those bytes beside the decoded image.
// The members change after the decoding has succeeded, so an error leaves the old icon in place.
void TIcon::LoadFromStream(TStream* AStream)
{
  const char* What = "Icon image is not valid";
  const String Data = GraphicsReadRest(AStream, Int64(256) * 1024 * 1024, What);
  const auto* P = reinterpret_cast<const Byte*>(Data.data());
  const Int64 Size = Int64(Data.size());
  GraphicsCheckSignature(P, Size, "ICO", What);
  if (Size < 6)
    throw EInvalidGraphic(Format("%s: the header ends early", What));
  TBitmap Result;
  const Byte* Entry = nullptr;
  ReadDirectoryPicture(P, Size, true, What, "icon", Result, Entry);
  FBitmap.Assign(&Result);
  FOriginal = Data;
  Changed();
}

// An icon that was loaded is written back byte for byte, with all its images. Otherwise a file
// with a single 32-bit image is built from the bitmap.
void TIcon::SaveToStream(TStream* AStream) const
{
  if (!FOriginal.empty()) {
    AStream->WriteRawString(FOriginal);
    return;
  }
  if (FBitmap.Empty())
    throw EInvalidGraphic("Cannot save an empty icon");
  const Integer W = FBitmap.Width(), H = FBitmap.Height();
  const Int64 MaskRow = ((Int64(W) + 31) / 32) * 4;
  // For 32 x 32: 40 header bytes, 4096 colour bytes and 128 mask bytes, 4264 in all.
  const Int64 ImageBytes = 40 + Int64(W) * H * 4 + MaskRow * H;
  Byte Dir[22] = {};
  GraphicsPut16(Dir + 2, 1);
  GraphicsPut16(Dir + 4, 1);
  Dir[6] = Byte(W >= 256 ? 0 : W);
  Dir[7] = Byte(H >= 256 ? 0 : H);
  GraphicsPut16(Dir + 10, 1);
  GraphicsPut16(Dir + 12, 32);
  GraphicsPut32(Dir + 14, Cardinal(ImageBytes));
  // The image starts right after the 6-byte header and its one 16-byte entry.
  GraphicsPut32(Dir + 18, 22);
  AStream->WriteBuffer(Dir, 22);
  Byte Header[40] = {};
  GraphicsPut32(Header, 40);
  GraphicsPut32(Header + 4, Cardinal(W));
  // The height covers colours and mask together; ReadDIB halves it again on loading.
  GraphicsPut32(Header + 8, Cardinal(H * 2));
  GraphicsPut16(Header + 12, 1);
  GraphicsPut16(Header + 14, 32);
  AStream->WriteBuffer(Header, 40);
  for (Integer R = H - 1; R >= 0; --R)
    AStream->WriteBuffer(FBitmap.ScanLine(R), Int64(W) * 4);
  // The mask is all zeros, since the alpha bytes carry the transparency, but the format still
  // expects its rows.
  const std::vector<Byte> Mask(size_t(MaskRow * H), 0);
  AStream->WriteBuffer(Mask.data(), Int64(Mask.size()));
}

// TJPEGImage -------------------------------------------------------------------------------------

const TMetaClass& TJPEGImage::StaticClass()
{
  static const TMetaClass M("TJPEGImage", &TGraphic::StaticClass(), FactoryOf<TJPEGImage>());
  return M;
}

// Another JPEG image passes on its pixels, file bytes and quality. Other graphics supply pixels
// alone, and the quality set here stays.
void TJPEGImage::Assign(const TPersistent* ASource)
{
  if (auto* Jpeg = dynamic_cast<const TJPEGImage*>(ASource)) {
    if (Jpeg == this)
      return;
    FBitmap.Assign(&Jpeg->FBitmap);
    FOriginal = Jpeg->FOriginal;
    FQuality = Jpeg->FQuality;
    Changed();
    return;
  }
  if (!ASource || dynamic_cast<const TGraphic*>(ASource)) {
    FBitmap.Assign(ASource);
    // The encoder in SaveToStream steps through the scan lines at three bytes per pixel.
    FBitmap.SetPixelFormat(pf24bit);
    FOriginal.clear();
    Changed();
    return;
  }
  TGraphic::Assign(ASource);
}

// Checks the signature, decodes the data with libjpeg into a plain RGB buffer, then converts that
// to the bitmap's byte order. The members are replaced at the end, so a failure keeps the old
// picture. Errors inside the library come back by longjmp and turn into an exception here, which
// keeps C++ exceptions from passing through C code.
void TJPEGImage::LoadFromStream(TStream* AStream)
{
  const char* What = "JPEG error";
  const String Data = GraphicsReadRest(AStream, Int64(256) * 1024 * 1024, What);
  GraphicsCheckSignature(reinterpret_cast<const Byte*>(Data.data()), Int64(Data.size()), "JPEG", What);
  jpeg_decompress_struct Info;
  TJpegErrorManager Errors;
  // Fills in the default handlers, so the replacements have to be set after it.
  Info.err = jpeg_std_error(&Errors.Public);
  Errors.Public.error_exit = JpegErrorExit;
  Errors.Public.output_message = JpegOutputMessage;
  Errors.Public.emit_message = JpegEmitMessage;
  Errors.Message[0] = 0;
  Errors.EndedEarly = false;
  TBitmap Result(0, 0, pf24bit);
  // Everything the jump may cross is set up before setjmp and owns no resources of its own.
  std::vector<Byte>* Pixels = new std::vector<Byte>();
  JDIMENSION Width = 0, Height = 0;
  // Entered a second time when a handler or a check below jumps. It is the one place that frees
  // the decoder and the buffer on that path, so later checks jump here instead of throwing.
  if (setjmp(Errors.Jump)) {
    jpeg_destroy_decompress(&Info);
    delete Pixels;
    throw EInvalidGraphic(Format("%s: %s", What, String(Errors.Message)));
  }
  jpeg_create_decompress(&Info);
  // The library reads from Data without copying it, so the string must stay unchanged until
  // decoding is finished.
  jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(Data.data()), (unsigned long)Data.size());
  jpeg_read_header(&Info, TRUE);
  // The header's size is checked before decompression starts and allocates its working memory.
  if (Info.image_width == 0 || Info.image_height == 0 || Info.image_width > Cardinal(MaxPictureSide) ||
      Info.image_height > Cardinal(MaxPictureSide) ||
      Int64(Info.image_width) * Info.image_height > MaxPicturePixels) {
    std::snprintf(Errors.Message, sizeof Errors.Message, "picture size %u x %u is not accepted",
                  unsigned(Info.image_width), unsigned(Info.image_height));
    std::longjmp(Errors.Jump, 1);
  }
  // A tiny file that claims a huge picture is refused: 4096 x 4096 is 16,777,216 pixels and needs
  // at least 2048 bytes of data.
  if (const Int64 Pixels = Int64(Info.image_width) * Info.image_height;
      Pixels > JpegAlwaysAcceptedPixels && Pixels > Int64(Data.size()) * JpegMaxPixelsPerByte) {
    std::snprintf(Errors.Message, sizeof Errors.Message, "picture size %u x %u is out of proportion to its %zu bytes",
                  unsigned(Info.image_width), unsigned(Info.image_height), Data.size());
    std::longjmp(Errors.Jump, 1);
  }
  // Has to be set between reading the header and starting; it makes grey pictures come out with
  // three bytes per pixel too, as the buffer size assumes.
  Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&Info);
  // A progressive or multi-scan picture has read all its data here.
  if (Errors.EndedEarly) {
    std::snprintf(Errors.Message, sizeof Errors.Message, "the data ends early");
    std::longjmp(Errors.Jump, 1);
  }
  Width = Info.output_width;
  Height = Info.output_height;
  Pixels->resize(size_t(Width) * Height * 3);
  // jpeg_read_scanlines advances output_scanline, which ends the loop and also selects the target
  // row.
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Pixels->data() + size_t(Info.output_scanline) * Width * 3;
    jpeg_read_scanlines(&Info, &Row, 1);
    // A single-scan picture is read while its rows are produced, so missing data shows up here and
    // not at the check before the loop.
    if (Errors.EndedEarly) {
      std::snprintf(Errors.Message, sizeof Errors.Message, "the data ends early");
      std::longjmp(Errors.Jump, 1);
    }
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  Result.SetSize(Integer(Width), Integer(Height));
  for (JDIMENSION Y = 0; Y < Height; ++Y) {
    const Byte* S = Pixels->data() + size_t(Y) * Width * 3;
    Byte* D = Result.ScanLine(Integer(Y));
    for (JDIMENSION X = 0; X < Width; ++X) {
      // libjpeg delivers red first, the bitmap stores blue first.
      D[X * 3] = S[X * 3 + 2];
      D[X * 3 + 1] = S[X * 3 + 1];
      D[X * 3 + 2] = S[X * 3];
    }
  }
  delete Pixels;
  FBitmap.Assign(&Result);
  FOriginal = Data;
  Changed();
}

// A loaded picture is written back unchanged, which avoids the loss of a second compression.
// Otherwise the bitmap is compressed into memory first and written to the stream in one piece, so
// an encoder error leaves the stream untouched.
void TJPEGImage::SaveToStream(TStream* AStream) const
{
  if (!FOriginal.empty()) {
    AStream->WriteRawString(FOriginal);
    return;
  }
  if (FBitmap.Empty())
    throw EInvalidGraphic("Cannot save an empty JPEG image");
  jpeg_compress_struct Info;
  TJpegErrorManager Errors;
  Info.err = jpeg_std_error(&Errors.Public);
  Errors.Public.error_exit = JpegErrorExit;
  Errors.Public.output_message = JpegOutputMessage;
  unsigned char* Buffer = nullptr;
  unsigned long BufferSize = 0;
  std::vector<Byte>* Row = new std::vector<Byte>(size_t(FBitmap.Width()) * 3);
  if (setjmp(Errors.Jump)) {
    jpeg_destroy_compress(&Info);
    std::free(Buffer);
    delete Row;
    throw EInvalidGraphic(Format("JPEG error: %s", String(Errors.Message)));
  }
  jpeg_create_compress(&Info);
  jpeg_mem_dest(&Info, &Buffer, &BufferSize);
  Info.image_width = JDIMENSION(FBitmap.Width());
  Info.image_height = JDIMENSION(FBitmap.Height());
  Info.input_components = 3;
  Info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so they come after it, and they would overwrite
  // a quality set earlier.
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, std::clamp(FQuality, 1, 100), TRUE);
  jpeg_start_compress(&Info, TRUE);
  while (Info.next_scanline < Info.image_height) {
    const Byte* S = FBitmap.ScanLine(Integer(Info.next_scanline));
    for (Integer X = 0; X < FBitmap.Width(); ++X) {
      (*Row)[X * 3] = S[X * 3 + 2];
      (*Row)[X * 3 + 1] = S[X * 3 + 1];
      (*Row)[X * 3 + 2] = S[X * 3];
    }
    JSAMPROW RowPtr = Row->data();
    jpeg_write_scanlines(&Info, &RowPtr, 1);
  }
  // Flushes the last data and stores the final address and length in Buffer and BufferSize, which
  // are not to be used before.
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  delete Row;
  // The memory belongs to the caller of the library and was allocated in C, so it is released with
  // free, also when the stream fails.
  try {
    AStream->WriteBuffer(Buffer, Int64(BufferSize));
  } catch (...) {
    std::free(Buffer);
    throw;
  }
  std::free(Buffer);
}

// TPicture ---------------------------------------------------------------------------------------

const TMetaClass& TPicture::StaticClass()
{
  static const TMetaClass M("TPicture", &TPersistent::StaticClass(), FactoryOf<TPicture>());
  return M;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// Passes a change of the owned graphic on to the picture's own listener, with the picture as the
// sender.
void TPicture::GraphicChanged(TGraphic*)
{
  if (OnChange)
    OnChange(this);
}

// Stores a copy of the same class as the source, so the caller keeps its object. Null empties the
// picture. Passing the graphic already held does nothing.
void TPicture::SetGraphic(const TGraphic* AGraphic)
{
  if (AGraphic == FGraphic.get() && AGraphic)
    return;
  std::unique_ptr<TGraphic> Copy;
  if (AGraphic) {
    Copy.reset(static_cast<TGraphic*>(AGraphic->ClassType()->Create()));
    Copy->Assign(AGraphic);
    // Attached after Assign, so that copying the content sends no notification; the single one
    // follows when the new graphic is in place.
    Copy->OnChange = [this](TGraphic* S) { GraphicChanged(S); };
  }
  FGraphic = std::move(Copy);
  GraphicChanged(FGraphic.get());
}

// Returns the graphic as a bitmap for drawing. Any other content, or none, is replaced by a new
// empty bitmap and not converted. The picture keeps ownership, and the pointer ends with the next
// replacement.
TBitmap* TPicture::Bitmap()
{
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) {
    FGraphic = std::make_unique<TBitmap>();
    FGraphic->OnChange = [this](TGraphic* S) { GraphicChanged(S); };
    GraphicChanged(FGraphic.get());
  }
  return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::Assign(const TPersistent* ASource)
{
  if (!ASource) {
    SetGraphic(nullptr);
    return;
  }
  if (auto* Picture = dynamic_cast<const TPicture*>(ASource)) {
    if (Picture != this)
      SetGraphic(Picture->Graphic());
    return;
  }
  if (auto* Graphic = dynamic_cast<const TGraphic*>(ASource)) {
    SetGraphic(Graphic);
    return;
  }
  TPersistent::Assign(ASource);
}

// Chooses the class by the extension alone; that class then checks the content, so a BMP file
// named .jpg is refused. The file is decoded into a temporary graphic first, and a failure leaves
// the current one in place.
void TPicture::LoadFromFile(const String& APath)
{
  String Ext = ExtractFileExt(APath);
  if (!Ext.empty())
    Ext.erase(0, 1);
  TGraphicClass Class = GraphicClassForExtension(Ext);
  if (!Class)
    throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", Ext));
  std::unique_ptr<TGraphic> Graphic(static_cast<TGraphic*>(Class->Create()));
  Graphic->LoadFromFile(APath);
  SetGraphic(Graphic.get());
}

// The format follows the class of the graphic held, not the extension of APath. An empty picture
// creates no file.
void TPicture::SaveToFile(const String& APath) const
{
  if (FGraphic)
    FGraphic->SaveToFile(APath);
}

// Adds at the end without looking for duplicates. As the search runs from the end, a second entry
// for bmp hides the built-in one until it is removed.
void TPicture::RegisterFileFormat(const String& AExtension, const String& ADescription, TGraphicClass AClass)
{
  PictureFileFormats().push_back({LowerCase(AExtension), ADescription, AClass});
}

// Removes each entry of the class, whatever its extension; an older entry for the same extension
// then takes effect again.
void TPicture::UnregisterGraphicClass(TGraphicClass AClass)
{
  auto& Formats = PictureFileFormats();
  Formats.erase(std::remove_if(Formats.begin(), Formats.end(), [&](const TGraphicFileFormat& F) { return F.Class == AClass; }),
                Formats.end());
}

// Expects the extension without its dot, ignores case and returns null when nothing is registered.
TGraphicClass TPicture::GraphicClassForExtension(const String& AExtension)
{
  const auto& Formats = PictureFileFormats();
  for (auto It = Formats.rbegin(); It != Formats.rend(); ++It)
    if (SameText(It->Extension, AExtension))
      return It->Class;
  return nullptr;
}

// img_tool.cpp - converts pictures (by the graphic-format registry) and DDS files to PNG, optionally
// as normal maps. Paths are native paths. The PNG shows the picture as the engine holds it: a width
// that is not a multiple of 4 is stretched to the next one, as every texture upload sees it.
//   img-tool convert IN OUT.png     img-tool normalmap IN OUT.png
// Exit status 0 on success, 1 with the error on standard error for a file it refuses, 2 for bad usage.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/usage.h"
#include "qvrbase/mesh/tga_image.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/dds.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/png_writer.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

void ReadInput(const String& APath, TQVRBitmap32& ABitmap)
{
  if (IsDDSFileName(APath)) {
    TFileStream Stream(APath, fmOpenRead | fmShareDenyWrite);
    TDDSImage32 Dds;
    Dds.LoadFromStream(&Stream);
    ABitmap.SetWidth(0);
    std::vector<Byte> Bgra(size_t(Dds.Width()) * Dds.Height() * 4);
    Dds.DecodeTopLevel(Bgra.data());
    // The decoder's rows run top first; the buffer keeps the bottom row first.
    TBitmap Picture(Dds.Width(), Dds.Height(), pf32bit);
    for (Integer Y = 0; Y < Dds.Height(); ++Y)
      std::memcpy(Picture.ScanLine(Y), &Bgra[size_t(Y) * Dds.Width() * 4], size_t(Dds.Width()) * 4);
    ABitmap.Assign(&Picture);
    return;
  }
  TPicture Picture;
  TFileStream Stream(APath, fmOpenRead | fmShareDenyWrite);
  if (!TQVRGraphicFormats::LoadPicture(APath, &Picture, &Stream))
    throw Exception(APath + ": no picture format is registered for this extension");
  if (!Picture.Graphic() || Picture.Graphic()->Empty())
    throw Exception(APath + ": the picture is empty");
  ABitmap.Assign(Picture.Graphic());
}

}  // namespace

int main(int argc, char** argv)
{
  const char* const Usage = "usage: img-tool convert IN OUT.png\n"
                            "       img-tool normalmap IN OUT.png\n";
  if (HelpAsked(argc, argv))
    return PrintUsage(Usage);
  if (argc != 4 || (std::strcmp(argv[1], "convert") != 0 && std::strcmp(argv[1], "normalmap") != 0))
    return UsageError(Usage);
  try {
    RegisterTGAImage();
    TQVRBitmap32 Bitmap;
    const String In = argv[2];
    try {
      ReadInput(In, Bitmap);
    } catch (const Exception& E) {
      // Every refusal names the file it read.
      if (E.Message().rfind(In + ":", 0) == 0)
        throw;
      throw Exception(In + ": " + E.Message());
    }
    if (Bitmap.IsEmpty())
      throw Exception(Format("%s: the picture is empty", String(argv[2])));
    if (std::strcmp(argv[1], "normalmap") == 0)
      Bitmap.ConvertToNormalMap(true, true, 0.125f);
    WriteBitmapPng(argv[3], Bitmap);
  } catch (const Exception& E) {
    std::fprintf(stderr, "img-tool: %s\n", E.Message().c_str());
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "img-tool: %s\n", E.what());
    return 1;
  }
  return 0;
}

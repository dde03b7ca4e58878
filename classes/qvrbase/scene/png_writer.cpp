// png_writer.cpp - the PNG writer of the engine, the tools and the tests.
#include "qvrbase/scene/png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <png.h>

#include "qvrbase/scene/bitmap32.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

void WriteBitmapPng(const String& APath, const TQVRBitmap32& ABitmap)
{
  WriteRowsPng(APath, ABitmap.Width(), ABitmap.Height(),
               [&](Integer ARow) { return ABitmap.ScanLine(ABitmap.Height() - 1 - ARow); });
}

void WriteRowsPng(const String& APath, Integer AWidth, Integer AHeight, const std::function<const Byte*(Integer ARow)>& ARow)
{
  FILE* File = std::fopen(APath.c_str(), "wb");
  if (!File) {
    // The error code is saved at once, because the file system calls below may change errno.
    const int Error = errno;
    const std::filesystem::path Folder = std::filesystem::absolute(std::filesystem::path(APath)).parent_path();
    std::error_code Ignored;
    if (Error == ENOENT && !std::filesystem::is_directory(Folder, Ignored))
      throw Exception(Format("%s: no such folder %s", APath, Folder.string()));
    throw Exception(Format("%s: cannot create the file (%s)", APath, std::strerror(Error)));
  }
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
  // A libpng error jumps back to this condition, which then frees everything and raises. Objects
  // with destructors must not be created between here and the end of writing, as the jump would
  // skip them.
  if (!Png || !Info || setjmp(png_jmpbuf(Png))) {
    png_destroy_write_struct(&Png, &Info);
    std::fclose(File);
    throw Exception(Format("%s: cannot write the PNG file", APath));
  }
  png_init_io(Png, File);
  png_set_IHDR(Png, Info, png_uint_32(AWidth), png_uint_32(AHeight), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  for (Integer Y = 0; Y < AHeight; ++Y)
    png_write_row(Png, const_cast<png_bytep>(ARow(Y)));
  png_write_end(Png, Info);
  png_destroy_write_struct(&Png, &Info);
  // Buffered data may reach the disk only on closing, so a full disk can show up here.
  if (std::fclose(File) != 0)
    throw Exception(Format("%s: cannot write the PNG file", APath));
}

// main.cpp - art-gen: writes the sample art of the game into a data folder, or draws it all on
// one contact sheet.
//   art-gen OUTDIR [--only tiles|trees|soldiers|buildings|map]
//   art-gen --contact-sheet OUT.png
// Exit status 0 on success, 1 with the error on standard error, 2 for bad usage.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/usage.h"
#include "rtl/exceptions.h"
#include "qvrbase/scene/png_writer.h"
#include "tools/art-gen/art_models.h"
#include "tools/art-gen/art_sheet.h"
#include "tools/art-gen/art_soldier.h"
#include "tools/art-gen/art_tiles.h"

namespace {

namespace fs = std::filesystem;

// Turns the command line into either one contact sheet PNG or a set of art files below a folder.
// For files, main picks the kinds, ArtFiles builds their names and bytes in memory, and ArtWrite
// stores them one after another. Because the list is complete before the first write, an error
// while painting leaves the folder without new files. Errors thrown on either path end in the
// handlers of main, which print them and return 1.
const char* const cUsage =
    "usage: art-gen OUTDIR [--only tiles|trees|soldiers|buildings|map]\n"
    "       art-gen --contact-sheet OUT.png\n"
    "Writes the sample art (ground tiles, trees, soldiers, buildings) below OUTDIR as below the game's data folder\n"
    "and prints each file with its size, or draws every tile, tree, soldier pose and building into one picture.\n";

// The kinds of content; those this version does not make yet are refused.
const char* const cKinds[] = {"tiles", "trees", "soldiers", "buildings", "map"};

std::vector<TArtFile> ArtFiles(const std::string& AOnly)
{
  std::vector<TArtFile> Files;
  if (AOnly.empty() || AOnly == "tiles")
    for (const TArtTileAtlas& A : ArtTileAtlases())
      Files.push_back({String("terrain/tiles/") + A.Name + ".jpg", ArtTileJpeg(A)});
  // Kind names paired with their maker functions, so a maker runs just when its kind is wanted;
  // painting is skipped for the rest.
  const std::pair<const char*, std::vector<TArtFile> (*)()> Kinds[] = {
      {"trees", ArtTreeFiles}, {"soldiers", ArtSoldierFiles}, {"buildings", ArtBuildingFiles}};
  for (const auto& [Kind, Make] : Kinds)
    if (AOnly.empty() || AOnly == Kind)
      for (TArtFile& F : Make())
        Files.push_back(std::move(F));
  // The object materials go with trees, soldiers and buildings alike, so any choice but tiles adds
  // them, once and last.
  if (AOnly != "tiles")
    Files.push_back(ArtObjectMaterials());
  return Files;
}

void ArtWrite(const fs::path& APath, const String& ABytes)
{
  // The error code keeps create_directories from throwing. A folder that could not be made shows
  // up below, when the file in it fails to open.
  std::error_code Error;
  fs::create_directories(APath.parent_path(), Error);
  // Binary mode matters for JPEG bytes: in text mode Windows would expand newline bytes.
  // Truncation drops the tail of a longer older file.
  std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
  Out.write(ABytes.data(), std::streamsize(ABytes.size()));
  // A stream that failed to open ignores the write and stays failed, so this one test reports a
  // failed open too.
  if (!Out)
    throw Exception(APath.string() + ": cannot write the file");
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(cUsage);
  const std::vector<std::string> Args(argv + 1, argv + argc);
  std::string Only;
  const bool Sheet = Args.size() == 2 && Args[0] == "--contact-sheet";
  // The size tests come first so that Args[0] exists, and the empty test guards Args[0][0]. A
  // leading dash means an option, so "--contact-sheet" without its file ends as bad usage, not as
  // a folder name.
  const bool Content = (Args.size() == 1 || (Args.size() == 3 && Args[1] == "--only")) && !Args[0].empty() &&
                       Args[0][0] != '-';
  if (Content && Args.size() == 3)
    Only = Args[2];
  if (!Sheet && !Content)
    return UsageError(cUsage);
  // "map" passes this test because it is a known kind; it is turned down further on with its own
  // message and status 1 instead of 2.
  if (!Only.empty() && std::find(std::begin(cKinds), std::end(cKinds), Only) == std::end(cKinds))
    return UsageError(cUsage, "--only " + Only + ": tiles, trees, soldiers, buildings or map");
  try {
    if (Sheet) {
      CheckOutputFolder(Args[1]);
      const TArtCanvas Canvas = ArtContactSheet();
      const std::vector<Byte> Pixels = Canvas.Rgba();
      // Rows are handed out as pointers into Pixels, four bytes a pixel: at width 100, row 2
      // starts at byte 800. Pixels has to live until the call returns.
      WriteRowsPng(Args[1], Canvas.Width(), Canvas.Height(),
                   [&](Integer ARow) { return Pixels.data() + size_t(ARow) * size_t(Canvas.Width()) * 4; });
      std::printf("%s: %d x %d\n", Args[1].c_str(), Canvas.Width(), Canvas.Height());
      return 0;
    }
    if (Only == "map") {
      std::fprintf(stderr, "art-gen: the start map is made by map-tool sample on the project\n");
      return 1;
    }
    const fs::path Folder = Args[0];
    CheckOutputFolderParent(Args[0]);
    for (const TArtFile& F : ArtFiles(Only)) {
      const fs::path Path = Folder / F.Name.c_str();
      ArtWrite(Path, F.Bytes);
      // Printed after the write, so a run that stops early has listed just the files it finished.
      std::printf("%s: %d bytes\n", Path.string().c_str(), Integer(F.Bytes.size()));
    }
  } catch (const Exception& E) {
    std::fprintf(stderr, "art-gen: %s\n", E.Message().c_str());
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "art-gen: %s\n", E.what());
    return 1;
  }
  return 0;
}

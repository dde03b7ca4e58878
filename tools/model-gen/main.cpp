// main.cpp - model-gen: writes the sample models and textures into a folder.
//   model-gen [FOLDER]      FOLDER defaults to data/models (created when missing)
// Exit status 0 on success, 1 with the error on standard error, 2 for bad usage.
#include <cstdio>
#include <filesystem>

#include "platform/usage.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "tools/model-gen/model_samples.h"

int main(int argc, char** argv)
{
  const char* const Usage = "usage: model-gen [FOLDER]\n";
  if (HelpAsked(argc, argv))
    return PrintUsage(Usage);
  if (argc > 2 || (argc == 2 && LooksLikeOption(argv[1])))
    return UsageError(Usage, argc > 2 ? "one folder at most" : std::string("unknown option ") + argv[1]);
  const std::filesystem::path Folder = argc == 2 ? argv[1] : "data/models";
  try {
    CheckOutputFolderParent(Folder.string());
    std::filesystem::create_directories(Folder);
    for (const TSampleFile& File : ModelSampleFiles()) {
      TFileStream Stream((Folder / File.Name).string(), fmCreate);
      Stream.WriteRawString(File.Bytes);
      std::printf("%s: %d bytes\n", (Folder / File.Name).string().c_str(), Integer(File.Bytes.size()));
    }
  } catch (const Exception& E) {
    std::fprintf(stderr, "model-gen: %s\n", E.Message().c_str());
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "model-gen: %s\n", E.what());
    return 1;
  }
  return 0;
}

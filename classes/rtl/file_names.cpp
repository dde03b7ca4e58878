#include "rtl/file_names.h"

namespace {

constexpr std::string_view FileNamesFolderEnds = "\\/:";

bool FileNamesIsSeparator(char C) { return C == '\\' || C == '/'; }

}  // namespace

Integer LastDelimiter(std::string_view Delimiters, std::string_view S)
{
  const size_t P = S.find_last_of(Delimiters);
  return P == std::string_view::npos ? 0 : static_cast<Integer>(P + 1);
}

bool IsPathDelimiter(std::string_view S, Integer Index)
{
  return Index >= 1 && static_cast<size_t>(Index) <= S.size() && FileNamesIsSeparator(S[Index - 1]);
}

String ExtractFileName(std::string_view FileName)
{
  return String(FileName.substr(static_cast<size_t>(LastDelimiter(FileNamesFolderEnds, FileName))));
}

String ExtractFilePath(std::string_view FileName)
{
  return String(FileName.substr(0, static_cast<size_t>(LastDelimiter(FileNamesFolderEnds, FileName))));
}

String ExtractFileDir(std::string_view FileName)
{
  Integer I = LastDelimiter(FileNamesFolderEnds, FileName);
  if (I > 1 && FileNamesIsSeparator(FileName[I - 1]) &&
      FileNamesFolderEnds.find(FileName[I - 2]) == std::string_view::npos) {
    --I;
  }
  return String(FileName.substr(0, static_cast<size_t>(I)));
}

String ExtractFileExt(std::string_view FileName)
{
  const Integer I = LastDelimiter(".\\/:", FileName);
  if (I > 0 && FileName[I - 1] == '.') {
    return String(FileName.substr(static_cast<size_t>(I - 1)));
  }
  return String();
}

String ChangeFileExt(std::string_view FileName, std::string_view Extension)
{
  Integer I = LastDelimiter(".\\/:", FileName);
  if (I == 0 || FileName[I - 1] != '.') {
    I = static_cast<Integer>(FileName.size()) + 1;
  }
  String Result(FileName.substr(0, static_cast<size_t>(I - 1)));
  Result.append(Extension);
  return Result;
}

String IncludeTrailingBackslash(std::string_view S)
{
  String Result(S);
  if (Result.empty() || !FileNamesIsSeparator(Result.back())) {
    Result += '\\';
  }
  return Result;
}

String IncludeTrailingPathDelimiter(std::string_view S) { return IncludeTrailingBackslash(S); }

String ExcludeTrailingBackslash(std::string_view S)
{
  if (!S.empty() && FileNamesIsSeparator(S.back())) {
    S.remove_suffix(1);
  }
  return String(S);
}

String ExcludeTrailingPathDelimiter(std::string_view S) { return ExcludeTrailingBackslash(S); }

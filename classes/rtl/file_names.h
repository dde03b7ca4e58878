// file_names.h - file-name parts of names in Windows form (".\data\projects\project.main.prj").
// "\" is the separator; "/" counts as one too, and ":" also ends the folder part (a drive).
#pragma once

#include <string_view>

#include "rtl/types.h"

String ExtractFileName(std::string_view FileName);
String ExtractFilePath(std::string_view FileName);     // with its trailing separator
// The folder without its trailing separator, except for a root ("\", "C:\").
String ExtractFileDir(std::string_view FileName);
String ExtractFileExt(std::string_view FileName);      // with the dot; empty without an extension
// Replaces the extension of the name part (or appends Extension when there is none).
String ChangeFileExt(std::string_view FileName, std::string_view Extension);
// Appends "\" unless the name ends with a separator already (an empty name gives "\").
String IncludeTrailingBackslash(std::string_view S);
String IncludeTrailingPathDelimiter(std::string_view S);
String ExcludeTrailingBackslash(std::string_view S);   // removes one trailing separator
String ExcludeTrailingPathDelimiter(std::string_view S);
bool IsPathDelimiter(std::string_view S, Integer Index);  // 1-based
// 1-based index of the last byte of S that is one of Delimiters, 0 when none.
Integer LastDelimiter(std::string_view Delimiters, std::string_view S);

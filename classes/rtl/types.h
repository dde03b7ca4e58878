// types.h - the class library's basic types, as every layer above spells them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using String = std::string;          // 8-bit text kept as the bytes stored (Windows-1251)
using WideString = std::u16string;   // UTF-16
using AnsiChar = char;
using WideChar = char16_t;

using Integer = int32_t;
using Cardinal = uint32_t;
using LongWord = uint32_t;
using LongInt = int32_t;
using Word = uint16_t;
using Byte = uint8_t;
using ShortInt = int8_t;
using SmallInt = int16_t;
using Int64 = int64_t;
using Single = float;
using Double = double;
using Extended = long double;        // ten bytes in files: see numbers.h
using TDateTime = double;            // days since 1899-12-30, time as the fraction

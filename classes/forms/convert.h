// convert.h - what crosses between the engine's values and Qt's: code-page and UTF-16 text to and
// from QString, pictures to and from QImage, and numbers typed by a person, read without regard to
// the locale.
#pragma once

#include <string_view>

#include "rtl/types.h"

class QImage;
class QString;
class TBitmap;
class TGraphic;

// 8-bit code-page text (what files and the engine keep) and UTF-16 text.
QString AnsiToQString(std::string_view AText);
QString WideToQString(const WideString& AText);
String QStringToAnsi(const QString& AText);        // characters the code page lacks become "?"
WideString QStringToWide(const QString& AText);
// Native paths and UTF-8 text.
QString Utf8ToQString(std::string_view AText);
String QStringToUtf8(const QString& AText);

// A 24- or 32-bit bitmap as an image (32 bits keep their alpha); an empty bitmap gives a null image.
QImage BitmapToQImage(const TBitmap& ABitmap);
// The decoded pixels of any graphic; a null image while it is empty.
QImage GraphicToQImage(const TGraphic& AGraphic);
// An image as a 32-bit bitmap.
void QImageToBitmap(const QImage& AImage, TBitmap& ABitmap);

// A number typed by a person: blanks around it ignored, "." or "," as the decimal separator,
// whatever the locale. False for anything else.
bool TryParseNumberText(const QString& AText, double& AValue);
// The text a number edit shows: "." as the separator, 15 significant digits at most.
QString NumberToText(double AValue);

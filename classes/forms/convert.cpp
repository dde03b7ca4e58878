#include "forms/convert.h"

#include <QImage>
#include <QString>

#include <cmath>
#include <cstring>

#include "qvrbase/core/parser.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/codepage.h"

QString AnsiToQString(std::string_view AText)
{
  return WideToQString(AnsiToWide(AText));
}

QString WideToQString(const WideString& AText)
{
  return QString::fromUtf16(AText.data(), qsizetype(AText.size()));
}

String QStringToAnsi(const QString& AText)
{
  return WideToAnsi(QStringToWide(AText));
}

WideString QStringToWide(const QString& AText)
{
  return WideString(reinterpret_cast<const char16_t*>(AText.utf16()), size_t(AText.size()));
}

QString Utf8ToQString(std::string_view AText)
{
  return QString::fromUtf8(AText.data(), qsizetype(AText.size()));
}

String QStringToUtf8(const QString& AText)
{
  const QByteArray Bytes = AText.toUtf8();
  return String(Bytes.constData(), size_t(Bytes.size()));
}

QImage BitmapToQImage(const TBitmap& ABitmap)
{
  if (ABitmap.Empty())
    return QImage();
  const bool Alpha = ABitmap.PixelFormat() == pf32bit;
  // Rows of blue, green, red (and alpha) bytes are what these two formats hold on a little-endian machine.
  const QImage::Format Format = Alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888;
  const qsizetype RowBytes = qsizetype(ABitmap.Width()) * ABitmap.BytesPerPixel();
  QImage Image(ABitmap.Width(), ABitmap.Height(), Format);
  for (Integer Y = 0; Y < ABitmap.Height(); ++Y)
    std::memcpy(Image.scanLine(Y), ABitmap.ScanLine(Y), size_t(RowBytes));
  return Image;
}

QImage GraphicToQImage(const TGraphic& AGraphic)
{
  const TBitmap* Pixels = AGraphic.Pixels();
  return Pixels ? BitmapToQImage(*Pixels) : QImage();
}

void QImageToBitmap(const QImage& AImage, TBitmap& ABitmap)
{
  if (AImage.isNull()) {
    ABitmap.SetSize(0, 0);
    return;
  }
  const QImage Image = AImage.convertToFormat(QImage::Format_ARGB32);
  ABitmap.SetPixelFormat(pf32bit);
  ABitmap.SetSize(Image.width(), Image.height());
  for (Integer Y = 0; Y < ABitmap.Height(); ++Y)
    std::memcpy(ABitmap.ScanLine(Y), Image.constScanLine(Y), size_t(ABitmap.Width()) * 4);
}

bool TryParseNumberText(const QString& AText, double& AValue)
{
  const String Text = QStringToUtf8(AText.trimmed());
  Extended Value = 0;
  if (Text.empty() || !TryTextToFloat(Text, Value) || !std::isfinite(double(Value)))
    return false;
  AValue = double(Value);
  return true;
}

QString NumberToText(double AValue)
{
  return Utf8ToQString(FloatToTextDot(AValue));
}

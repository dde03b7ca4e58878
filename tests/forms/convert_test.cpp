/*
 * Checks the conversions between the engine's types and Qt's: text, bitmaps, and numbers typed by
 * a user. Text and pictures are taken across and, for most samples, back again, so a loss in
 * either direction shows up. The number test also depends on the process-wide locale, which it
 * verifies before it parses anything.
 */
#include "forms/convert.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QString>

#include <clocale>
#include <cstring>

#include "forms/number_edit.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/codepage.h"

TEST(FormsConvert, TextCrossesBetweenTheCodePageUtf16AndQString)
{
  const String Ansi = "\xCF\xF0\xE8\xE2\xE5\xF2 1";      // "Привет 1" in the engine's code page
  const QString Text = AnsiToQString(Ansi);
  EXPECT_EQ(Text, QString::fromUtf8("Привет 1"));
  EXPECT_EQ(QStringToAnsi(Text), Ansi);
  EXPECT_EQ(QStringToWide(Text), u"Привет 1");
  EXPECT_EQ(WideToQString(u"Ωmega"), QString::fromUtf8("Ωmega"));
  EXPECT_EQ(QStringToUtf8(Utf8ToQString("/home/ü")), "/home/ü");
  // Each character without a code-page byte becomes one question mark, so this direction can lose
  // text for good.
  EXPECT_EQ(QStringToAnsi(QString::fromUtf8("日本")), "??");   // not in the code page
}

TEST(FormsConvert, BitmapsBecomeImagesWithTheirPixelsAndAlpha)
{
  TBitmap Bitmap(3, 2, pf24bit);
  Bitmap.SetPixel(0, 0, 0x0000FF);      // red (colour values keep red in the low byte)
  Bitmap.SetPixel(2, 1, 0xFF0000);      // blue
  const QImage Image = BitmapToQImage(Bitmap);
  ASSERT_EQ(Image.size(), QSize(3, 2));
  EXPECT_EQ(Image.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(Image.pixel(2, 1), qRgb(0, 0, 255));
  // A bitmap without pixels gives a null image, not an error.
  EXPECT_TRUE(BitmapToQImage(TBitmap()).isNull());

  TBitmap Alpha(2, 1, pf32bit);
  Byte* Row = Alpha.ScanLine(0);
  const Byte Pixels[8] = {10, 20, 30, 128, 40, 50, 60, 255};   // blue, green, red, alpha
  // The row is filled as raw bytes, so the first pixel 10, 20, 30, 128 must come out as qRgba(30,
  // 20, 10, 128).
  std::memcpy(Row, Pixels, sizeof Pixels);
  const QImage WithAlpha = BitmapToQImage(Alpha);
  EXPECT_EQ(WithAlpha.pixel(0, 0), qRgba(30, 20, 10, 128));

  TBitmap Back;
  QImageToBitmap(WithAlpha, Back);
  ASSERT_EQ(Back.Width(), 2);
  EXPECT_EQ(std::memcmp(Back.ScanLine(0), Pixels, sizeof Pixels), 0);
}

// The test program runs under a German locale (see CMakeLists.txt).
TEST(FormsConvert, NumbersReadWithAPointOrACommaWhateverTheLocale)
{
  // A null locale argument only queries the setting and changes nothing.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(QLocale().decimalPoint(), QString("."));
  // Without a German system locale the two checks above would prove little, since a point would be
  // the default anyway.
  EXPECT_EQ(QLocale::system().name(), QString("de_DE"));   // the environment took effect

  struct TNumberCase
  {
    const char* Text;
    bool Valid;
    double Value;
  };
  const TNumberCase Cases[] = {
    {"1,5", true, 1.5}, {"1.5", true, 1.5}, {"  -2,25 ", true, -2.25}, {"3", true, 3},
    {"", false, 0},     {"abc", false, 0},  {"1,5,5", false, 0},      {"1.5x", false, 0},
  };
  for (const TNumberCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    double V = 0;
    EXPECT_EQ(TryParseNumberText(QString::fromUtf8(C.Text), V), C.Valid);
    // The value is compared only after a successful parse; what a failed one leaves in V is not
    // fixed here.
    if (C.Valid) {
      EXPECT_DOUBLE_EQ(V, C.Value);
    }
  }

  TNumberEdit Edit;
  Edit.setText("1,5");
  EXPECT_DOUBLE_EQ(Edit.Value(), 1.5);
  Edit.SetValue(2.25);
  EXPECT_EQ(Edit.text(), QString("2.25"));
  Edit.setText("x");
  EXPECT_FALSE(Edit.HasNumber());
  // The argument is the fallback returned when the text is no number.
  EXPECT_DOUBLE_EQ(Edit.Value(-1), -1);
}

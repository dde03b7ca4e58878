/*
 * Draws a colour editor into an off-screen image and keeps that image, four number edits and a
 * hidden preview panel in step with four integer channels. Bar drags, typed numbers, the colour
 * dialog and SetColor write the channels and end in RefreshColor, which redraws, rewrites the
 * edits and reports through OnChange. FUpdating breaks the loop that rewriting the edits would
 * otherwise start. A child widget shows the image and passes the mouse back to the frame. A modal
 * form wraps one such frame and hands its colour back on Apply.
 */
#include "editor/shell/color_editor.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "editor/shell/window_slot.h"
#include "forms/dialogs.h"
#include "rtl/format.h"

namespace {

constexpr int ColorEditorWidth = 289, ColorEditorHeight = 95;
const char* const CeChannelNames[4] = {"Red", "Green", "Blue", "Alpha"};
const char* const CeChannelEdits[4] = {"RedEdit", "GreenEdit", "BlueEdit", "AlphaEdit"};

// Channels count from 1 while the arrays start at 0, hence the I + 1 and AChannel - 1 elsewhere; 0
// is left to mean that no bar is dragged.
Integer CeChannelMaximum(Integer AChannel)
{
  return AChannel == 4 ? 1000 : 255;
}

// Nearest integer, ties to even; a value far out of range stops at a large bound instead of
// overflowing, a NaN counts as 0.
Integer CeRoundToEven(double AValue)
{
  if (std::isnan(AValue))
    return 0;
  return Integer(std::nearbyint(std::clamp(AValue, -1e9, 1e9)));
}

int CeClampByte(Integer AValue)
{
  return std::clamp<Integer>(AValue, 0, 255);
}

QRgb CeColorOf(Integer AR, Integer AG, Integer AB)
{
  return qRgb(CeClampByte(AR), CeClampByte(AG), CeClampByte(AB));
}

// The pixels of the class library's drawing calls: a line stops before its end point; a
// rectangle's right and bottom edges lie outside it.
void CePutPixel(QImage& AImage, int AX, int AY, QRgb AColor)
{
  if (AX >= 0 && AY >= 0 && AX < AImage.width() && AY < AImage.height())
    AImage.setPixel(AX, AY, AColor);
}

// Axis-aligned segments from point to point, the last point not drawn.
void CePolyLine(QImage& AImage, QRgb AColor, std::initializer_list<QPoint> APoints)
{
  // Each step moves one pixel towards To, so a segment must be horizontal or vertical: a slanted
  // one of unequal sides would step past its end point and never stop. The list needs at least one
  // point.
  const QPoint* From = APoints.begin();
  for (const QPoint* To = From + 1; To != APoints.end(); From = To++) {
    const int DX = (To->x() > From->x()) - (To->x() < From->x());
    const int DY = (To->y() > From->y()) - (To->y() < From->y());
    for (QPoint P = *From; P != *To; P += QPoint(DX, DY))
      CePutPixel(AImage, P.x(), P.y(), AColor);
  }
}

void CeFillRect(QImage& AImage, QRgb AColor, int ALeft, int ATop, int ARight, int ABottom)
{
  for (int Y = ATop; Y < ABottom; ++Y)
    for (int X = ALeft; X < ARight; ++X)
      CePutPixel(AImage, X, Y, AColor);
}

void CeFrameRect(QImage& AImage, QRgb AColor, int ALeft, int ATop, int ARight, int ABottom)
{
  // The path returns to its start, so each corner left out as the end of one side is drawn as the
  // start of the next. 40, 8, 168, 15 covers columns 40 to 167 and rows 8 to 14.
  CePolyLine(AImage, AColor, {{ALeft, ATop}, {ARight - 1, ATop}, {ARight - 1, ABottom - 1}, {ALeft, ABottom - 1}, {ALeft, ATop}});
}

// The family of the editor's texts at the largest size whose lines are AHeight pixels high at most
// (the height the class library gives a font counts the whole line), narrowed where AText would be
// wider than AWidth (this family runs wider than the one the frame was drawn for).
QFont CeFontOfHeight(int AHeight, const QString& AText, int AWidth)
{
  QFont Font("DejaVu Sans");
  int Size = AHeight;
  for (; Size > 4; --Size) {
    Font.setPixelSize(Size);
    if (QFontMetrics(Font).height() <= AHeight)
      break;
  }
  Font.setPixelSize(Size);
  const int Wide = QFontMetrics(Font).horizontalAdvance(AText);
  // Stretch is a percentage: a text 40 pixels wide in a space of 30 gets 75. Below 50 it is not
  // narrowed further and may overrun AWidth.
  if (Wide > AWidth)
    Font.setStretch(std::max(50, 100 * AWidth / Wide));
  return Font;
}

}  // namespace

// The paint box: shows the frame's picture and hands the mouse to it.
class TRColorEditorPaintBox : public QWidget
{
public:
  explicit TRColorEditorPaintBox(TRColorEditor* AEditor) : QWidget(AEditor), FEditor(AEditor)
  {
    setObjectName("ColorEditorPaintBox");
    // Qt need not erase the background, because the picture covers the whole box; resizeEvent
    // keeps the two the same size.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter Painter(this);
    Painter.drawImage(0, 0, FEditor->Picture());
  }
  void mousePressEvent(QMouseEvent* AEvent) override
  {
    const QPoint P = AEvent->position().toPoint();
    TForm::Guarded([&] { FEditor->ColorEditorPaintBoxMouseDown(AEvent->button(), P.x(), P.y()); })();
  }
  void mouseMoveEvent(QMouseEvent* AEvent) override
  {
    const QPoint P = AEvent->position().toPoint();
    TForm::Guarded([&] { FEditor->ColorEditorPaintBoxMouseMove(P.x(), P.y()); })();
  }
  void mouseReleaseEvent(QMouseEvent* AEvent) override
  {
    TForm::Guarded([&] { FEditor->ColorEditorPaintBoxMouseUp(AEvent->button()); })();
  }
  // Replaces Qt's default, which treats a double click as another press, so the second click of a
  // pair starts no bar drag.
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override
  {
    const QPoint P = AEvent->position().toPoint();
    if (AEvent->button() == Qt::LeftButton)
      TForm::Guarded([&] { FEditor->ColorEditorPaintBoxDblClick(P.x(), P.y()); })();
  }

private:
  TRColorEditor* FEditor;
};

// TRColorEditor

TRColorEditor::TRColorEditor(QWidget* AParent) : QWidget(AParent)
{
  setObjectName("RColorEditor");
  setMinimumSize(ColorEditorWidth, ColorEditorHeight);
  // FPaintBox is still null here, yet resizeEvent uses it. Qt holds the resize event of a hidden
  // widget back until it is shown, and by then the box exists.
  resize(ColorEditorWidth, ColorEditorHeight);
  FPaintBox = new TRColorEditorPaintBox(this);
  FPaintBox->setGeometry(0, 0, ColorEditorWidth, ColorEditorHeight);
  for (Integer I = 0; I < 4; ++I) {
    auto* Edit = new QLineEdit(this);
    Edit->setObjectName(CeChannelEdits[I]);
    Edit->setGeometry(176, 4 + 22 * I, 36, 20);
    Edit->setMaxLength(5);
    Edit->setText("0");
    // Connected after the first setText, so the starting "0" does not reach EditChange and
    // overwrite a channel.
    connect(Edit, &QLineEdit::textChanged, this, TForm::Guarded([this, I] { EditChange(I + 1); }));
    FEdits[I] = Edit;
  }
  FPreview = new QWidget(this);
  FPreview->setObjectName("PAPreview");
  FPreview->setToolTip("Double-click to select with the color picker");
  FPreview->setAutoFillBackground(true);
  FPreview->setGeometry(216, 10, 65, 37);
  FPreview->hide();
  // The swatch carries the picker's hint where the hidden panel would.
  FPaintBox->setToolTip(FPreview->toolTip());
  FPicture = QImage(ColorEditorWidth, ColorEditorHeight, QImage::Format_RGB888);
  RefreshColor();
}

TRColorEditor::~TRColorEditor() = default;

Integer TRColorEditor::BarOffset(Integer AChannel, Integer AValue)
{
  // Both scales end at 126: 255 gives 125.5 and alpha 1000 gives 125.9. Values are not clamped, so
  // one out of range puts its indicator beyond the bar.
  return AChannel == 4 ? CeRoundToEven(AValue * 126.0 / 1001.0) : CeRoundToEven(AValue * 63.0 / 128.0);
}

// Inverse of BarOffset only to the nearest pixel: red 200 stands at offset 98, and offset 98 reads
// back as 198. Offset 126 gives exactly 255, or 1000 for alpha.
Integer TRColorEditor::BarValue(Integer AChannel, Integer AOffset)
{
  const Integer P = std::clamp<Integer>(AOffset, 0, 126);
  return AChannel == 4 ? CeRoundToEven(P / 0.126) : CeRoundToEven(P / (126.0 / 255.0));
}

void TRColorEditor::SetColor(const TVector4f& AColor)
{
  FRed = CeRoundToEven(double(AColor.X) * 255);
  FGreen = CeRoundToEven(double(AColor.Y) * 255);
  FBlue = CeRoundToEven(double(AColor.Z) * 255);
  FAlpha = CeRoundToEven(double(AColor.W) * 1000);
  RefreshColor();
}

TVector4f TRColorEditor::GetColor() const
{
  return {Single(FRed / 255.0), Single(FGreen / 255.0), Single(FBlue / 255.0), Single(FAlpha / 1000.0)};
}

void TRColorEditor::SetChannel(Integer AChannel, Integer AValue)
{
  Integer* Values[4] = {&FRed, &FGreen, &FBlue, &FAlpha};
  *Values[AChannel - 1] = AValue;
  RefreshColor();
}

void TRColorEditor::DrawPicture()
{
  const QPalette& P = palette();
  const QRgb Face = P.color(QPalette::Button).rgb(), Shadow = P.color(QPalette::Dark).rgb(),
             Highlight = P.color(QPalette::Light).rgb(), Black = qRgb(0, 0, 0);
  FPicture.fill(Face);
  {
    // The painter lives in its own block so that it has ended before the helpers write pixels
    // straight into the image.
    QPainter Painter(&FPicture);
    static const QFont* const Font = new QFont(CeFontOfHeight(14, "Green", 30));   // kept for the program's life
    Painter.setFont(*Font);
    Painter.setPen(Qt::black);
    const int TextTops[4] = {5, 26, 48, 70};
    for (int I = 0; I < 4; ++I)
      Painter.drawText(QRect(6, TextTops[I], 34, 18), Qt::AlignLeft | Qt::AlignTop, CeChannelNames[I]);
  }
  for (int I = 0; I < 4; ++I) {
    const int Y = 22 * I;
    CeFrameRect(FPicture, Black, 40, 8 + Y, 168, 15 + Y);
    CePolyLine(FPicture, Shadow, {{39, 15 + Y}, {39, 7 + Y}, {169, 7 + Y}});
    CePolyLine(FPicture, Highlight, {{40, 15 + Y}, {168, 15 + Y}, {168, 8 + Y}});
  }
  // Columns 41 to 166 lie just inside the frames. Each colour bar shows what the colour would
  // become if only that channel moved, so changing one channel repaints the other bars too; alpha
  // gets a plain grey ramp.
  for (int K = 1; K <= 126; ++K)
    for (int J = 1; J <= 5; ++J) {
      CePutPixel(FPicture, 40 + K, 8 + J, CeColorOf(2 * K, FGreen, FBlue));
      CePutPixel(FPicture, 40 + K, 30 + J, CeColorOf(FRed, 2 * K, FBlue));
      CePutPixel(FPicture, 40 + K, 52 + J, CeColorOf(FRed, FGreen, 2 * K));
      CePutPixel(FPicture, 40 + K, 74 + J, CeColorOf(2 * K, 2 * K, 2 * K));
    }
  {
    QPainter Painter(&FPicture);
    Painter.setPen(QPen(Qt::black, 0));
    Painter.setBrush(Qt::NoBrush);
    const Integer Values[4] = {FRed, FGreen, FBlue, FAlpha};
    for (int I = 0; I < 4; ++I) {
      const int X = 40 + BarOffset(I + 1, Values[I]), Y = 22 * I;
      const QPoint Triangle[3] = {{X, 17 + Y}, {X - 6, 23 + Y}, {X + 6, 23 + Y}};
      Painter.drawPolygon(Triangle, 3);
    }
  }
  CePolyLine(FPicture, Shadow, {{215, 84}, {215, 9}, {281, 9}});
  CePolyLine(FPicture, Highlight, {{216, 84}, {281, 84}, {281, 10}});
  const QRgb Opaque = CeColorOf(FRed, FGreen, FBlue);
  CeFillRect(FPicture, Opaque, 216, 10, 281, 47);
  CeFrameRect(FPicture, Black, 216, 10, 281, 47);
  CePolyLine(FPicture, Black, {{216, 46}, {216, 83}, {280, 83}, {280, 46}});
  const double A = FAlpha / 1000.0;
  // Blends the colour over a grey background. With red 200 and alpha 450, white gives 0.45 * 200 +
  // 0.55 * 255 = 230 and black gives 90. An alpha outside 0..1000 can leave the byte range, which
  // CeColorOf then clamps.
  const auto Over = [A](Integer AValue, double ABack) { return CeRoundToEven(A * CeClampByte(AValue) + (1 - A) * ABack); };
  const QRgb OverWhite = CeColorOf(Over(FRed, 255), Over(FGreen, 255), Over(FBlue, 255));
  const QRgb OverBlack = CeColorOf(Over(FRed, 0), Over(FGreen, 0), Over(FBlue, 0));
  // Seven by four cells of 9 pixels fill columns 217 to 279 and rows 47 to 82, exactly the space
  // inside the black outline.
  for (int C = 0; C < 7; ++C)
    for (int R = 0; R < 4; ++R)
      CeFillRect(FPicture, (C + R) % 2 ? OverWhite : OverBlack, 217 + 9 * C, 47 + 9 * R, 226 + 9 * C, 56 + 9 * R);
}

void TRColorEditor::RefreshColor()
{
  if (FUpdating)
    return;
  // The setText calls below emit textChanged and so run EditChange, which still colours the edit
  // but, seeing this flag, does not write the channel or refresh again.
  FUpdating = true;
  DrawPicture();
  FPaintBox->update();
  const Integer Values[4] = {FRed, FGreen, FBlue, FAlpha};
  for (int I = 0; I < 4; ++I)
    FEdits[I]->setText(QString::fromStdString(IntToStr(Values[I])));
  // Red sits in the lowest byte: 200, 120, 60 become 0x3C78C8.
  FPreviewColor = TColor(CeClampByte(FRed) | CeClampByte(FGreen) << 8 | CeClampByte(FBlue) << 16);
  QPalette Preview = FPreview->palette();
  Preview.setColor(QPalette::Window, QColor(CeClampByte(FRed), CeClampByte(FGreen), CeClampByte(FBlue)));
  FPreview->setPalette(Preview);
  // Cleared before OnChange, so a handler may call SetColor and get a full refresh. That fires
  // OnChange again, so a handler must not do it unconditionally.
  FUpdating = false;
  if (OnChange)
    OnChange(this);
}

void TRColorEditor::EditChange(Integer AChannel)
{
  QLineEdit* Edit = FEdits[AChannel - 1];
  bool Number = false;
  Integer Value = Edit->text().toInt(&Number);
  if (!Number)
    Value = -1;
  // The background is set even during a refresh, which is how an out-of-range value from SetColor
  // turns its edit red. Rejected text, empty included, leaves the channel as it was and stays only
  // until the next refresh rewrites it.
  QPalette Colors = Edit->palette();
  const bool Valid = Value >= 0 && Value <= CeChannelMaximum(AChannel);
  Colors.setColor(QPalette::Base, Valid ? palette().color(QPalette::Base) : QColor(Qt::red));
  Edit->setPalette(Colors);
  if (!Valid || FUpdating)
    return;
  SetChannel(AChannel, Value);
}

void TRColorEditor::ColorEditorPaintBoxMouseDown(Qt::MouseButton AButton, Integer AX, Integer AY)
{
  if (AButton != Qt::LeftButton) {
    FDragChannel = 0;
    return;
  }
  FDragChannel = 0;
  // The bands take in the bar and the indicator below it, with a few columns to spare at each
  // side. Column 41 is offset 0; a press at 36 gives -5, which BarValue clamps to 0.
  if (AX > 35 && AX <= 170) {
    if (AY > 8 && AY < 24)
      FDragChannel = 1;
    else if (AY > 30 && AY < 46)
      FDragChannel = 2;
    else if (AY > 52 && AY < 68)
      FDragChannel = 3;
    else if (AY > 74 && AY < 90)
      FDragChannel = 4;
  }
  if (FDragChannel)
    SetChannel(FDragChannel, BarValue(FDragChannel, AX - 41));
}

void TRColorEditor::ColorEditorPaintBoxMouseMove(Integer AX, Integer)
{
  // The row is ignored, so a drag keeps its channel when the mouse strays off the bar, and past
  // either end the value stays at the limit.
  if (FDragChannel)
    SetChannel(FDragChannel, BarValue(FDragChannel, AX - 41));
}

void TRColorEditor::ColorEditorPaintBoxMouseUp(Qt::MouseButton AButton)
{
  if (AButton == Qt::LeftButton)
    FDragChannel = 0;
}

void TRColorEditor::ColorEditorPaintBoxDblClick(Integer AX, Integer AY)
{
  if (!(AX > 216 && AX <= 280 && AY > 10 && AY < 84))
    return;
  // Dropped before the dialog opens, so mouse moves that arrive later change no bar.
  FDragChannel = 0;
  TDialogColor Color{Byte(CeClampByte(FRed)), Byte(CeClampByte(FGreen)), Byte(CeClampByte(FBlue))};
  if (!Dialogs().ColorDialog(u"Color", Color))
    return;
  // Alpha is not part of the dialog and keeps its value.
  FRed = Color.R;
  FGreen = Color.G;
  FBlue = Color.B;
  RefreshColor();
}

void TRColorEditor::resizeEvent(QResizeEvent* AEvent)
{
  QWidget::resizeEvent(AEvent);
  FPaintBox->setGeometry(rect());
  if (FPicture.size() != size()) {
    FPicture = QImage(size(), QImage::Format_RGB888);
    // Fills the new image, whose pixels start undefined. RefreshColor is not used because the
    // colour is the same and OnChange must not fire.
    DrawPicture();
    FPaintBox->update();
  }
}

// TColorEditorForm

TColorEditorForm::TColorEditorForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("ColorEditorForm");
  setWindowTitle("ColorEditor");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(4, 4, 4, 4);
  auto* Top = new QHBoxLayout;
  FStayOnTop = new QToolButton(this);
  FStayOnTop->setObjectName("SpeedButtonStayOnTop");
  FStayOnTop->setText("#");
  FStayOnTop->setToolTip("Stay on top");
  FStayOnTop->setCheckable(true);
  connect(FStayOnTop, &QToolButton::toggled, this, [this](bool AOn) {
    // Read first, because changing a window flag hides the window in Qt; it is shown again only if
    // it was visible before.
    const bool Shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, AOn);
    if (Shown)
      show();
  });
  Top->addWidget(FStayOnTop);
  Top->addStretch();
  Layout->addLayout(Top);
  FColorEditor = new TRColorEditor(this);
  Layout->addWidget(FColorEditor);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  auto* Apply = new QPushButton("Apply", this);
  Apply->setObjectName("ButtonApply");
  auto* Cancel = new QPushButton("Cancel", this);
  Cancel->setObjectName("ButtonCancel");
  connect(Apply, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  Buttons->addWidget(Apply);
  Buttons->addWidget(Cancel);
  Layout->addLayout(Buttons);
  setFixedSize(sizeHint());
}

bool TColorEditorForm::Execute(TVector4f& AColor)
{
  FColorEditor->SetColor(AColor);
  if (ShowModal() != mrOk)
    return false;
  // The colour comes back in whole channel steps even if nothing was edited: 0.5 is held as 128
  // and returns as about 0.502.
  AColor = FColorEditor->GetColor();
  return true;
}

TColorEditorForm* GetColorEditorForm()
{
  return GetSlotWindow<TColorEditorForm>();
}

void FreeColorEditorForm()
{
  FreeSlotWindow<TColorEditorForm>();
}

/*
 * Helpers behind the numeric edits, up-downs, file reads and writes, and rendering work of the
 * environment windows. An up-down keeps its own range apart from the one the spin box currently
 * has, so showing a value, correcting typed text and handling a change all work from the same
 * limits. Reads and writes run under a file scope object that lasts for the whole call. The
 * context and map notice helpers go through MainForm and cope with it being null.
 */
#include "editor/environment/part_form_tools.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "game/environment/color_tables.h"
#include "game/project/project.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/codepage.h"
#include "rtl/strings.h"

QLineEdit* PtLineEdit(QWidget* AParent, const char* AName)
{
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(AName);
  return Edit;
}

QCheckBox* PtCheckBox(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Box = new QCheckBox(ACaption, AParent);
  Box->setObjectName(AName);
  return Box;
}

namespace {

// The up-down of the environment windows: its own range, which the shown range may exceed.
class TPtUpDown : public QSpinBox
{
public:
  TPtUpDown(QWidget* AParent, Integer AMin, Integer AMax) : QSpinBox(AParent), Min(AMin), Max(AMax) { setRange(AMin, AMax); }
  // Clamps to Min and Max rather than the possibly widened range: with 0..255, the text "300"
  // becomes "255". Parsing as qlonglong lets numbers too big for Integer clamp as well; text that
  // is no number stays untouched.
  void fixup(QString& AInput) const override
  {
    bool Number = false;
    const qlonglong Value = AInput.trimmed().toLongLong(&Number);
    if (Number)
      AInput = QString::number(std::clamp<qlonglong>(Value, Min, Max));
  }
  const Integer Min, Max;
};

}  // namespace

QSpinBox* PtUpDown(QWidget* AParent, const char* AUpDown, const char* AEdit, Integer AMin, Integer AMax, Integer AStep)
{
  auto* UpDown = new TPtUpDown(AParent, AMin, AMax);
  UpDown->setObjectName(AUpDown);
  // QSpinBox creates its line edit as a child, so it can be found and named here.
  UpDown->findChild<QLineEdit*>()->setObjectName(AEdit);
  UpDown->setSingleStep(AStep);
  UpDown->setMaximumWidth(96);
  return UpDown;
}

// Why the range widens: a clamped position would show a value the object does not hold, and a colour
// written from all its channels would store it when another channel changes.
void PtShowUpDown(QSpinBox* AUpDown, Integer AValue)
{
  // Must come before setRange, which can itself move the value and emit valueChanged. The range is
  // set before the value because setValue clamps to it: 300 in a 0..255 up-down gives 0..300, and
  // a later 10 restores 0..255.
  const QSignalBlocker Quiet(AUpDown);
  if (const auto* Own = dynamic_cast<const TPtUpDown*>(AUpDown))
    AUpDown->setRange(std::min(Own->Min, AValue), std::max(Own->Max, AValue));
  AUpDown->setValue(AValue);
}

void PtOnUpDownChange(QSpinBox* AUpDown, QObject* AContext, std::function<void(Integer)> AChange)
{
  QObject::connect(AUpDown, &QSpinBox::valueChanged, AContext, PtGuarded([AUpDown, AChange](int AValue) {
                     const auto* Own = dynamic_cast<const TPtUpDown*>(AUpDown);
                     const Integer Kept = Own ? std::clamp<Integer>(AValue, Own->Min, Own->Max) : AValue;
                     AChange(Kept);
                     // Ends the widening: stepping from a shown 300 to 299 in 0..255 passes 255 to
                     // AChange, then shows 255 with the range back at 0..255. PtShowUpDown blocks
                     // signals, so this does not re-enter. If AChange raises, this step is
                     // skipped.
                     if (Own && (Kept != AValue || AUpDown->minimum() != Own->Min || AUpDown->maximum() != Own->Max))
                       PtShowUpDown(AUpDown, Kept);
                   }));
}

Integer PtRound(double AValue)
{
  if (!std::isfinite(AValue))
    return 0;
  constexpr double Low = std::numeric_limits<Integer>::min(), High = std::numeric_limits<Integer>::max();
  // Clamping comes before the cast, since converting an out-of-range double is undefined. In the
  // default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
  return Integer(std::nearbyint(std::clamp(AValue, Low, High)));
}

bool PtEditFloat(const QLineEdit* AEdit, Single& AValue)
{
  const String Text = Trim(QStringToAnsi(AEdit->text()));
  Extended Value = 0;
  // A number has a digit: a lone sign, or a word the parser takes for infinity, is none.
  if (Text.find_first_of("0123456789") == String::npos || !TryTextToFloat(Text, Value))
    return false;
  AValue = Single(Value);
  return true;
}

Single PtEditFloatDef(const QLineEdit* AEdit, Single AFallback)
{
  Single Value = AFallback;
  return PtEditFloat(AEdit, Value) ? Value : AFallback;
}

void PtShowFloat(QLineEdit* AEdit, Single AValue)
{
  TXFrmTools::SetControlText(AEdit, SingleToStr(AValue));
}

// Why the box: a save that writes nothing and says nothing would read as done.
bool PtSaveFile(const String& AFileName, const std::function<bool()>& AWrite)
{
  // Stays in force while the error box is open. An exception from AWrite passes to the caller
  // without that box.
  const TPersonsFileScope Persons;
  if (AWrite())
    return true;
  MessageDlg(AnsiToWide(AFileName.empty() ? String("There is no file to save to") : AFileName + " cannot be written"), mtError,
             {mbOK});
  return false;
}

void PtReadPropertyTreeFile(const String& AFileName, const char* AKind, TQVRParserEx& ADocument)
{
  const TPersonsFileScope Persons;
  if (!XEnvironmentReadDocument(AFileName, ADocument, (String(AKind) + " file").c_str()))
    throw EReadError(AFileName + ": no such file");
  if (!ADocument.Section(0))
    throw EReadError(AFileName + ": the file has no section");
}

void PtInProjectContext(const std::function<void()>& ARun, bool AMake)
{
  TXProject* P = MainForm ? MainForm->Project() : nullptr;
  TQVRSceneBuffer* Buffer = P && P->Viewer() ? P->Viewer()->Buffer() : nullptr;
  if (Buffer && AMake && !Buffer->HasContext() && !GetCurrentRenderContext())
    Buffer->SetupContext(nullptr, true);
  // HasContext is asked again because SetupContext may just have made one. With a context already
  // current, Context stays null and ARun uses the current one.
  TQVRContext* Context = Buffer && Buffer->HasContext() && !GetCurrentRenderContext() ? Buffer->RenderingContext() : nullptr;
  if (Context)
    Context->Enter();
  // Declared after Enter, so Leave runs only for a context that was entered.
  struct TLeave
  {
    TQVRContext* Context;
    ~TLeave()
    {
      if (Context)
        Context->Leave();
    }
  } Leave{Context};
  ARun();
}

Cardinal PtOnMapReplaced(std::function<void()> AHandler)
{
  return MainForm ? MainForm->AddMapReplacedHandler(std::move(AHandler)) : 0;
}

void PtDropMapReplaced(Cardinal AId)
{
  // Accepts the 0 that PtOnMapReplaced returns without a main window.
  if (MainForm && AId)
    MainForm->RemoveMapReplacedHandler(AId);
}

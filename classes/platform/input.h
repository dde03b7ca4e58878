// input.h - keyboard and mouse input as the engine receives it, whatever toolkit delivered it:
// Windows virtual-key codes, the shift state with the mouse buttons held, wheel steps of 120, and the
// class library's event shapes for mouse, key and close events. The SDL and Qt back ends translate
// their events into these, each with one table.
#pragma once

#include <functional>

#include "rtl/sets.h"
#include "rtl/types.h"

class TPersistent;

struct TPoint
{
  Integer X = 0;
  Integer Y = 0;
  bool operator==(const TPoint&) const = default;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateElement { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateElement, ssDouble>;

// What a form does once its close query agreed.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// One notch of a mouse wheel.
constexpr Integer WHEEL_DELTA = 120;

// Mouse pointer shapes by their class-library numbers.
using TCursor = SmallInt;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                  crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
                  crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                  crSizeAll = -22;

// Windows virtual-key codes. Letters and digits are their upper-case ASCII codes ('A', '0').
constexpr Word VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04, VK_BACK = 0x08,
               VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
               VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
               VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
               VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SELECT = 0x29, VK_PRINT = 0x2A, VK_EXECUTE = 0x2B,
               VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F, VK_LWIN = 0x5B,
               VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B,
               VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70,
               VK_F11 = 0x7A, VK_F12 = 0x7B, VK_F24 = 0x87, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
               VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
               VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC,
               VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2;

// The class library's event shapes. Coordinates are client pixels from the top-left corner, except
// the wheel's mouse position, which is in screen pixels.
using TMouseEvent = std::function<void(TPersistent* ASender, TMouseButton AButton, TShiftState AShift,
                                       Integer AX, Integer AY)>;
using TMouseMoveEvent = std::function<void(TPersistent* ASender, TShiftState AShift, Integer AX, Integer AY)>;
using TMouseWheelEvent = std::function<void(TPersistent* ASender, TShiftState AShift, Integer AWheelDelta,
                                            TPoint AMousePos, bool& AHandled)>;
using TKeyEvent = std::function<void(TPersistent* ASender, Word& AKey, TShiftState AShift)>;
// A request for the context menu at a client point; AHandled set keeps the pop-up menu away.
using TContextPopupEvent = std::function<void(TPersistent* ASender, TPoint AMousePos, bool& AHandled)>;
// Dragging between controls: the source is the control (or drag object) being dragged.
enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
using TStartDragEvent = std::function<void(TPersistent* ASender, TPersistent*& ADragObject)>;
using TDragOverEvent = std::function<void(TPersistent* ASender, TPersistent* ASource, Integer AX, Integer AY,
                                          TDragState AState, bool& AAccept)>;
using TDragDropEvent = std::function<void(TPersistent* ASender, TPersistent* ASource, Integer AX, Integer AY)>;
using TEndDragEvent = std::function<void(TPersistent* ASender, TPersistent* ATarget, Integer AX, Integer AY)>;
// AKey: the character in the 8-bit code page; setting it to 0 swallows it.
using TKeyPressEvent = std::function<void(TPersistent* ASender, char& AKey)>;
using TCloseEvent = std::function<void(TPersistent* ASender, TCloseAction& AAction)>;
using TCloseQueryEvent = std::function<void(TPersistent* ASender, bool& ACanClose)>;

// sound_controls.h - what the sound windows are built from: tables of number fields (label, control
// name, how the value is shown, the value a text that is not a number gives, how it is read and
// written), their rows of labelled edits or spin edits, and the volume track bars (0 .. 100) with
// the label that shows the position followed by "%". Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "rtl/types.h"

class QGridLayout;
class QLabel;
class QListWidget;
class QSlider;
class QWidget;
class TQVRBSoundEmitter;
class TQVRDummyCube;
class TQVRSoundLibrary;

enum TSoundFieldFormat : Byte
{
  sffWhole,        // a decimal whole number
  sffGeneral,      // general text, 15 significant digits
  sffFixed3,       // "%0.3f"
  sffFixed4        // "%0.4f"
};

// One number of an object of type T, shown in a line edit or a spin edit; a spin edit with a range
// (Min < Max) keeps what is written inside it.
template <class T>
struct TSoundField
{
  const char* Label;
  const char* Name;
  TSoundFieldFormat Format;
  double Default;
  double (*Get)(const T&);
  void (*Set)(T&, double);
  bool Spin = false;
  Integer Min = 0, Max = 0;
};

// The text of AValue in AFormat.
String SoundFieldText(TSoundFieldFormat AFormat, double AValue);
// The control's text as a number of AFormat ("." as the decimal point), ADefault when it is not one; a
// spin edit's number kept inside AMin .. AMax.
double SoundFieldValue(const QWidget* AControl, TSoundFieldFormat AFormat, double ADefault, Integer AMin = 0,
                       Integer AMax = 0);
// Shows AText in a field's edit or spin edit without running its change handler.
void SoundShowFieldText(QWidget* AControl, const String& AText);

// The labels and controls of a table of fields, in table order.
struct TSoundFieldRows
{
  std::vector<QLabel*> Labels;
  std::vector<QWidget*> Controls;
};
// The untyped form of a field's row.
struct TSoundFieldSpec
{
  const char* Label;
  const char* Name;
  bool Spin;
  Integer Min, Max;
};
TSoundFieldRows SoundFieldRowsOf(QWidget* AParent, QGridLayout* AGrid, int& ARow, const std::vector<TSoundFieldSpec>& ASpecs,
                                 const std::function<void(size_t)>& AOnChange);

// One row of AGrid per field from ARow on, each a label and its edit or spin edit; AOnChange hears
// the field's index on every change of its text.
template <class T>
TSoundFieldRows SoundFieldRows(QWidget* AParent, QGridLayout* AGrid, int& ARow, std::span<const TSoundField<T>> AFields,
                               const std::function<void(size_t)>& AOnChange)
{
  std::vector<TSoundFieldSpec> Specs;
  for (const TSoundField<T>& F : AFields)
    Specs.push_back({F.Label, F.Name, F.Spin, F.Min, F.Max});
  return SoundFieldRowsOf(AParent, AGrid, ARow, Specs, AOnChange);
}

// Shows every field of AObject in its control.
template <class T>
void SoundShowFields(std::span<const TSoundField<T>> AFields, const TSoundFieldRows& ARows, const T& AObject)
{
  for (size_t I = 0; I < AFields.size(); ++I)
    SoundShowFieldText(ARows.Controls[I], SoundFieldText(AFields[I].Format, AFields[I].Get(AObject)));
}
// Writes field AIndex of AObject from its control.
template <class T>
void SoundWriteField(std::span<const TSoundField<T>> AFields, const TSoundFieldRows& ARows, size_t AIndex, T& AObject)
{
  const TSoundField<T>& F = AFields[AIndex];
  F.Set(AObject, SoundFieldValue(ARows.Controls[AIndex], F.Format, F.Default, F.Min, F.Max));
}

// A volume track bar 0 .. 100 named AName with its value label named ALabelName ("0%"); AOnMove hears
// the new position when the bar moves (not while its signals are blocked).
QSlider* SoundVolumeBar(QWidget* AParent, const char* AName, QLabel*& ALabel, const char* ALabelName,
                        std::function<void(Integer)> AOnMove);
// The position that shows a volume of 0 .. 1: volume x 100 to the nearest integer.
Integer SoundVolumePosition(Single AVolume);
// Shows APosition on the bar without running its handler, and in its label as "N%".
void SoundShowVolume(QSlider* ABar, QLabel* ALabel, Integer APosition);

// One sample of a library played once at the listener of the active sound manager, heard at any
// distance; it stops when stopped, when another starts and when the preview goes.
class TXSoundPreview
{
public:
  TXSoundPreview();
  ~TXSoundPreview();
  TXSoundPreview(const TXSoundPreview&) = delete;
  TXSoundPreview& operator=(const TXSoundPreview&) = delete;

  // False when there is no active manager or the sample does not load or start.
  bool Play(TQVRSoundLibrary* ALibrary, const String& ASampleName);
  void Stop();
  bool Playing() const;

private:
  std::unique_ptr<TQVRDummyCube> FPlace;
  TQVRBSoundEmitter* FEmitter = nullptr;       // in FPlace's behaviours
};

// Fills a list with ANames and selects ARow (kept within the rows; none in an empty list), signals
// blocked, its scroll position kept.
void SoundFillList(QListWidget* AList, const std::vector<String>& ANames, int ARow);

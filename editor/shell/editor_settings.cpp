/*
 * Fills a settings record from the first section of a property-tree file. ReadEditorSettings
 * resets the record, loads the document, then picks the keys one by one, with the two helpers
 * supplying a default for a missing key. The call fails just for a file that exists but does not
 * load.
 */
#include "editor/shell/editor_settings.h"

#include "platform/files.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"

namespace {

bool SettingsBool(const TQVRParserStruct& ASection, std::string_view AKey, bool ADefault)
{
  return ASection.GetBoolValue(AKey, ADefault);
}

// The default is returned by the failing branch, whatever the conversion left in Value:
// "FixSize.Width" with the text "abc" gives -1.
Integer SettingsInt(const TQVRParserStruct& ASection, std::string_view AKey, Integer ADefault)
{
  const TQVRParserStruct* Key = ASection.FindKey(AKey);
  Integer Value = ADefault;
  return Key && TryStrToInt(Key->Value(), Value) ? Value : ADefault;
}

}  // namespace

bool ReadEditorSettings(const String& AFileName, TXEditorSettings& ASettings, String& AError)
{
  // Reset before any return, so a reused record keeps nothing of an earlier read, even when the
  // result is false.
  ASettings = TXEditorSettings();
  if (!FileExists(AFileName))
    return true;
  TQVRParserEx Document;
  if (!Document.LoadFromFile(AFileName)) {
    AError = AFileName + " cannot be read" +
             (Document.ErrorLine() >= 0 ? " (line " + IntToStr(Document.ErrorLine()) + ")" : String());
    return false;
  }
  const TQVRParserStruct* Section = Document.Section(0);
  if (!Section)
    return true;
  ASettings.Loaded = true;
  ASettings.FullScreen = SettingsBool(*Section, "FullScreen", false);
  ASettings.NoGUI = SettingsBool(*Section, "NoGUI", false);
  ASettings.FixSize = SettingsBool(*Section, "FixSize", false);
  ASettings.FixPos = SettingsBool(*Section, "FixPos", false);
  ASettings.Width = SettingsInt(*Section, "FixSize.Width", -1);
  ASettings.Height = SettingsInt(*Section, "FixSize.Height", -1);
  ASettings.Left = SettingsInt(*Section, "FixSize.Left", 0);
  ASettings.Top = SettingsInt(*Section, "FixSize.Top", 0);
  // The key's presence sets HasLODFactor, not its text: "abc" gives true with a factor of 0, a
  // missing key false with 1.
  if (const TQVRParserStruct* Factor = Section->FindKey("ConstLODFactor")) {
    ASettings.HasLODFactor = true;
    Double Value = 0;
    ASettings.LODFactor = TryStrToFloat(Factor->Value(), Value) ? Single(Value) : 0.0f;
  }
  ASettings.HideHelloScreen = SettingsBool(*Section, "HideHelloScreen", false);
  ASettings.DisableDebug = SettingsBool(*Section, "DisableDebug", false);
  ASettings.EditorMap = Section->GetValue("EditorMap", String());
  ASettings.AutoRunState = Section->GetValue("AutoRunState", String());
  ASettings.MakersSite = Section->GetValue("MakersSite", String());
  return true;
}

// environment_files.h - the checks of the environment's settings files: the environment
// description, the clock, the colour table interface and its month files, the sky dome, the stars,
// the moon, the air, the cloud layer and the cloud definitions. A file passes when its text reads, the
// files it names lie in the folders content may use and, for the kinds whose loaders refuse a file
// that fails, every key its loader knows holds a value of the right kind inside its range; otherwise
// EReadError names the file, the line and what was wrong. The editor checks a file before it opens
// one. The loaders of the description, the colour table interface, the sky dome, the stars and the
// moon run the same check and refuse a file that fails it whole, so such a file changes nothing; the
// clock, the air and the clouds apply every key through their setters (their values are not
// checked: such a file loads whatever it holds), and a month file refuses only values that do not
// read (its own loader). Main thread only.
#pragma once

#include "rtl/types.h"

class TQVRParserEx;

enum TXEnvironmentFile
{
  efDescription, efClock, efColorTables, efColorMonth, efSkyDome, efStars, efMoon, efAir, efCloudsBlock, efClouds
};

// Raises EReadError for a file of that kind that exists but does not pass, or whose name lies
// outside the folders content may use; a missing file passes (its loader does nothing). With AParts
// the files it names are checked too (the description's part files, the interface's months, the
// sky dome's stars, the cloud layer's definitions), each by its own kind.
void XCheckEnvironmentFile(TXEnvironmentFile AKind, const String& AFileName, bool AParts = true);
// The property-tree kinds (not efColorMonth) over a document already read: raises EReadError
// ("AWhere line N: ...") for a document without a section or with a value that does not pass.
void XCheckEnvironmentDocument(TXEnvironmentFile AKind, const TQVRParserEx& ADocument, const String& AWhere);
// As XCheckEnvironmentDocument, for the loaders: false with the message logged.
bool XEnvironmentDocumentPasses(TXEnvironmentFile AKind, const TQVRParserEx& ADocument, const char* AWhat);

// texture_image_editors.h - the editors of three texture image kinds, reached through the image
// editor registry (TQVRTextureImage::Edit): the blank image's size asked as "W x H", the persistent
// image's picture chosen in an open-picture dialog, the picture-file image's file name asked in an
// input box. Their boxes and dialogs go through the dialog service. The program registers them at
// start-up and removes them at its end. Main thread only.
#pragma once

#include "qvrbase/scene/texture_images.h"

class TQVRBlankTIE : public TQVRTextureImageEditor
{
public:
  // The largest side a blank image may be given: no texture of more can be made.
  static constexpr Integer MaxSide = 8192;
  // "Blank Image", "Enter size", "W x H"; a side that is not a number is 256. An answer without a
  // lower-case "x", or with a side above MaxSide, shows "Invalid size" and changes nothing (false).
  // A cancelled box answers its default, the same size (true).
  bool Edit(TQVRTextureImage* AImage) override;
};

class TQVRPersistentTIE : public TQVRTextureImageEditor
{
public:
  // The picture chosen in an open-picture dialog (the registered formats); false when cancelled.
  // A picture that is missing or does not read raises ETexture, the image keeping its picture.
  bool Edit(TQVRTextureImage* AImage) override;
};

class TQVRPicFileTIE : public TQVRTextureImageEditor
{
public:
  // "PicFile Image", "Enter filename"; true when the answer differs from the file name (case
  // counts), which it then becomes; false (nothing invalidated) otherwise and when cancelled.
  bool Edit(TQVRTextureImage* AImage) override;
};

// The open-picture dialog's filter: every registered graphic format, then each on its own.
String TextureImagePictureFilter();
// Registers the three editors in this order (blank, persistent, picture file); the second call
// does nothing. UnregisterTextureImageEditors removes them.
void RegisterTextureImageEditors();
void UnregisterTextureImageEditors();

// texture_images.h - the texture images: where a texture's pixels come from (blank, in memory, a
// picture file, a DDS file, six cube faces, GL-generated float data or a reference), the image
// class registry by class name and the editor registry. Pictures named by file are read at the
// first GetPixels (the upload) and released after it. Each image is owned by its texture.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/dds.h"
#include "qvrbase/scene/graphics.h"

class TQVRTexture;
class TStrings;
class ETexture : public Exception { public: using Exception::Exception; };

// A name from content that leaves the program folder: absolute, with a drive, or with "..".
bool TextureNameClimbsOut(const String& AName);

// Called with the name of a file an image is about to read; the handler may rewrite the name.
using TTextureNeededEvent = std::function<void(TPersistent* ASender, String& AFileName)>;

class TQVRTextureImage : public TQVRUpdateAbleObject
{
public:
  using TOwnerArg = TPersistent*;
  // AOwner: the texture (or nullptr).
  explicit TQVRTextureImage(TPersistent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRTexture* OwnerTexture() const { return FOwnerTexture; }
  // Sets the texture's image-changed flag and reports through the texture.
  void ReportChange(TPersistent* ASender) override;
  virtual String GetResourceName() const { return String(); }
  virtual Integer GetHeight() = 0;
  virtual Integer GetWidth() = 0;
  virtual void SaveToFile(const String& AFileName) = 0;
  // Passes a copy of the name through OnTextureNeeded (the rewritten copy is dropped).
  virtual void LoadFromFile(const String& AFileName);
  virtual String GetFriendlyName() const = 0;
  virtual String GetDescription() const { return GetFriendlyName(); }
  virtual Cardinal GetTextureTarget() const { return 0x0DE1; }
  virtual void Invalidate();
  // The image keeps the buffer; nullptr when there are no pixels.
  virtual TQVRBitmap32* GetPixels(Cardinal ATarget) = 0;
  virtual void ReleasePixels() {}
  virtual TDDSImage32* GetCompressedImage(Cardinal ATarget) { (void)ATarget; return nullptr; }
  bool Edit();

  TTextureNeededEvent OnTextureNeeded;

protected:
  // AFileName passed through OnTextureNeeded, refused (empty, with a log line) when it climbs out
  // of the program folder: a ".." component or an absolute name.
  String NeededFileName(const String& AFileName);

private:
  TQVRTexture* FOwnerTexture;   // not owned
};

using TQVRTextureImageClass = TClass;

class TQVRRefTextureImage : public TQVRTextureImage
{
public:
  using TQVRTextureImage::TQVRTextureImage;
  ~TQVRRefTextureImage() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRTextureImage* ReferencedImage() const { return FReferencedImage; }
  void SetReferencedImage(TQVRTextureImage* AImage) { FReferencedImage = AImage; }
  void ReportChange(TPersistent*) override {}
  String GetResourceName() const override;
  Integer GetHeight() override;
  Integer GetWidth() override;
  void SaveToFile(const String& AFileName) override;
  void LoadFromFile(const String& AFileName) override;
  String GetFriendlyName() const override { return "Reference to Image"; }
  String GetDescription() const override { return "Just reference to Image data"; }
  void Invalidate() override {}
  TQVRBitmap32* GetPixels(Cardinal ATarget) override;
  void ReleasePixels() override {}
  TDDSImage32* GetCompressedImage(Cardinal ATarget) override;

private:
  TQVRTextureImage* FReferencedImage = nullptr;   // not owned
};

// A blank image of a size (never below 1); the float-data image is the same with another target.
class TQVRBlankImage : public TQVRTextureImage
{
public:
  using TQVRTextureImage::TQVRTextureImage;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  Integer Width() const { return FWidth; }
  void SetWidth(Integer AValue);
  Integer Height() const { return FHeight; }
  void SetHeight(Integer AValue);
  Integer GetHeight() override { return FHeight; }
  Integer GetWidth() override { return FWidth; }
  // "[BlankImage]" CR LF "Width=w" CR LF "Height=h".
  void SaveToFile(const String& AFileName) override;
  void LoadFromFile(const String& AFileName) override;
  String GetFriendlyName() const override { return "Blank Image"; }
  String GetDescription() const override;
  TQVRBitmap32* GetPixels(Cardinal ATarget) override;
  void ReleasePixels() override { FBitmap.reset(); }

protected:
  virtual const char* SectionWord() const { return "[BlankImage]"; }

private:
  Integer FWidth = 256;
  Integer FHeight = 256;
  std::unique_ptr<TQVRBitmap32> FBitmap;
};

class TQVRFloatDataImage : public TQVRBlankImage
{
public:
  using TQVRBlankImage::TQVRBlankImage;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override;
  String GetFriendlyName() const override { return "FloatData Image"; }
  String GetDescription() const override { return "Image to be dynamically generated by OpenGL"; }
  Cardinal GetTextureTarget() const override { return 0x84F5; }

protected:
  const char* SectionWord() const override { return "[FloatDataImage]"; }
};

class TQVRPictureImage : public TQVRTextureImage
{
public:
  using TQVRTextureImage::TQVRTextureImage;
  ~TQVRPictureImage() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  TPicture* GetPicture();   // made on first use, its change event bound to Invalidate
  Integer GetHeight() override;
  Integer GetWidth() override;
  TQVRBitmap32* GetPixels(Cardinal ATarget) override;
  void ReleasePixels() override { FBitmap.reset(); }

protected:
  // Runs AAction with the picture's change event switched off.
  void Quietly(const std::function<void()>& AAction);

  std::unique_ptr<TQVRBitmap32> FBitmap;
  std::unique_ptr<TPicture> FPicture;
};

class TQVRPersistentImage : public TQVRPictureImage
{
public:
  using TQVRPictureImage::TQVRPictureImage;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TPicture* Picture() { return GetPicture(); }
  void SetPicture(const TPicture* APicture) { GetPicture()->Assign(APicture); }
  void SaveToFile(const String& AFileName) override;
  // Raises ETexture "Could not open file: <name>" for a file that does not exist.
  void LoadFromFile(const String& AFileName) override;
  String GetFriendlyName() const override { return "Persistent Image"; }
  String GetDescription() const override;
};

class TQVRPicFileImage : public TQVRPictureImage
{
public:
  using TQVRPictureImage::TQVRPictureImage;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  const String& PictureFileName() const { return FPictureFileName; }
  void SetPictureFileName(const String& AValue);
  void Invalidate() override;
  String GetResourceName() const override { return FPictureFileName; }
  void SaveToFile(const String& AFileName) override;
  void LoadFromFile(const String& AFileName) override;
  String GetFriendlyName() const override { return "PicFile Image"; }
  String GetDescription() const override { return "Image data is retrieved from a file."; }
  // Reads the file now (a missing file gives a zero-size buffer) and forgets the picture again.
  TQVRBitmap32* GetPixels(Cardinal ATarget) override;

private:
  String FPictureFileName;
};

class TQVRDDSImage : public TQVRTextureImage
{
public:
  using TQVRTextureImage::TQVRTextureImage;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  const String& DDSFileName() const { return FDDSFileName; }
  void SetDDSFileName(const String& AValue);
  Integer GetHeight() override { return FDDS.Height(); }
  Integer GetWidth() override { return FDDS.Width(); }
  String GetResourceName() const override { return FDDSFileName; }
  void SaveToFile(const String& AFileName) override;
  void LoadFromFile(const String& AFileName) override;
  String GetFriendlyName() const override { return "DDS Image"; }
  String GetDescription() const override { return "Image data is retrieved from a file."; }
  void Invalidate() override;
  // Decodes the top level once; the buffer lives as long as the image.
  TQVRBitmap32* GetPixels(Cardinal ATarget) override;
  void ReleasePixels() override { FDDS.FreeData(); }
  // Reads the file on demand (its EDDSException propagates); the reader in every case.
  TDDSImage32* GetCompressedImage(Cardinal ATarget) override;

private:
  String FDDSFileName;
  TDDSImage32 FDDS;
  std::unique_ptr<TQVRBitmap32> FBitmap;
};

class TQVRCubeMapImage : public TQVRTextureImage
{
public:
  explicit TQVRCubeMapImage(TPersistent* AOwner);
  ~TQVRCubeMapImage() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  // Faces 0..5: PX, NX, PY, NY, PZ, NZ.
  TPicture* Picture(Integer AFace) const { return FPictures[size_t(AFace)].get(); }
  void SetPicture(Integer AFace, const TPicture* APicture) { FPictures[size_t(AFace)]->Assign(APicture); }
  const String& FaceFileName(Integer AFace) const { return FFaceFileNames[size_t(AFace)]; }
  void SetFaceFileName(Integer AFace, const String& AName) { FFaceFileNames[size_t(AFace)] = AName; }
  Integer GetHeight() override { return FPictures[0]->Height(); }
  Integer GetWidth() override { return FPictures[0]->Width(); }
  // 16-bit 256, then six BMP streams.
  void SaveToFile(const String& AFileName) override;
  void LoadFromFile(const String& AFileName) override;
  String GetFriendlyName() const override { return "CubeMap Image"; }
  Cardinal GetTextureTarget() const override { return 0x8513; }
  // The face for the target (PX for any other target), top row first; rebuilt at every call.
  TQVRBitmap32* GetPixels(Cardinal ATarget) override;
  void ReleasePixels() override { FBitmap.reset(); }
  static Integer FaceOfTarget(Cardinal ATarget);

private:
  std::array<std::unique_ptr<TPicture>, 6> FPictures;
  std::array<String, 6> FFaceFileNames;
  std::unique_ptr<TQVRBitmap32> FBitmap;
};

// Edits one kind of texture image; the editor windows derive from it.
class TQVRTextureImageEditor
{
public:
  virtual ~TQVRTextureImageEditor() = default;
  virtual bool Edit(TQVRTextureImage* AImage) = 0;   // true when the image changed
};

void RegisterTextureImageClass(TQVRTextureImageClass AClass);
TQVRTextureImageClass FindTextureImageClass(const String& AClassName);   // exact, case-sensitive
// Friendly names with the class as each line's object (cast from TClass).
void GetTextureImageClassNames(TStrings& AList);
std::span<const TQVRTextureImageClass> TextureImageClasses();
// The editor is not owned; it must outlive its registration.
void RegisterTextureImageEditor(TQVRTextureImageClass AImageClass, TQVRTextureImageEditor* AEditor);
void UnregisterTextureImageEditor(TQVRTextureImageEditor* AEditor);
bool EditTextureImage(TQVRTextureImage* AImage);
// A new image of the class (nullptr for nullptr or a class that is no texture image).
std::unique_ptr<TQVRTextureImage> CreateTextureImage(TQVRTextureImageClass AClass, TPersistent* AOwner);

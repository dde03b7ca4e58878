// video_player.h - the intro videos: TXBaseVideoPlayer (state and geometry of a player),
// TXVideoPlayer (one file decoded on a worker thread, shown letterboxed into a surface, its sound
// on its own OpenAL source, which is the clock), and TXVideoPlayList (the videos of a play list
// file one after the other). The player and the list are cadenced components: Advance notices the
// end of a video. While a video plays, the main thread's event loop shows the pictures as they fall
// due (every 10 ms); without a loop, and for a stepped player, Advance and Present do. Main thread
// only.
#pragma once

#include <functional>
#include <memory>

#include "engine/video_surface.h"
#include "qvrbase/core/base_classes.h"
#include "rtl/types.h"

class TQVRParserEx;
class TXVideoPlayerWorker;

enum TXVideoPlayerState { vpsStop, vpsPause, vpsPlay };

// Where a video of ANativeWidth x ANativeHeight goes in a player at AX, AY of AWidth x AHeight: the
// player's full width, the height by the video's aspect, centred vertically (a negative offset for a
// relatively higher video). A video whose size is unknown (0) fills the player.
TXVideoRect FitVideoRect(Integer AX, Integer AY, Integer AWidth, Integer AHeight, Integer ANativeWidth,
                         Integer ANativeHeight);

class TXBaseVideoPlayer : public TQVRCadenceAbleComponent
{
public:
  explicit TXBaseVideoPlayer(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXVideoPlayerState VideoPlayerState() const { return FVideoPlayerState; }
  void SetVideoPlayerState(TXVideoPlayerState AState);   // Stop, Pause or Play
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  void SetWidth(Integer AValue) { SetSize(AValue, FHeight); }
  void SetHeight(Integer AValue) { SetSize(FWidth, AValue); }
  Integer PositionX() const { return FPositionX; }
  Integer PositionY() const { return FPositionY; }
  void SetPositionX(Integer AValue) { SetPosition(AValue, FPositionY); }
  void SetPositionY(Integer AValue) { SetPosition(FPositionX, AValue); }
  double TimePosition() { return GetTimePosition(); }
  void SetTimePosition(double AValue) { DoSetTimePosition(AValue); }
  double Duration() { return GetDuration(); }

  // Seconds; the base knows no file: 0.
  virtual double GetDuration() { return 0; }
  virtual double GetTimePosition() { return 0; }
  virtual void DoSetTimePosition(double AValue) { (void)AValue; }
  virtual void SetSize(Integer AWidth, Integer AHeight);
  virtual void SetPosition(Integer AX, Integer AY);
  virtual void Play() { FVideoPlayerState = vpsPlay; }
  virtual void Pause() { FVideoPlayerState = vpsPause; }
  virtual void Stop() { FVideoPlayerState = vpsStop; }

protected:
  TXVideoPlayerState FVideoPlayerState = vpsStop;
  Integer FWidth = 320;
  Integer FHeight = 200;
  Integer FPositionX = 0;
  Integer FPositionY = 0;
};

class TXVideoPlayer : public TXBaseVideoPlayer
{
public:
  using TVideoEvent = std::function<void(TXVideoPlayer* ASender)>;

  explicit TXVideoPlayer(TComponent* AOwner);
  ~TXVideoPlayer() override;                     // stops and releases the file
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Closes any open file, then opens AFileName (an engine name, read through the path layer).
  // True when it holds a video stream that can be decoded; false (LastError says why) otherwise.
  bool OpenFile(const WideString& AFileName);
  // Stop, then forget the file.
  void Close();
  bool FileOpen() const;
  const WideString& FileName() const { return FFileName; }
  const String& LastError() const { return FLastError; }

  // What stands for the window: the surface pictures go to (not owned; nullptr: none).
  TXVideoSurface* Handle() const { return FHandle; }
  void SetHandle(TXVideoSurface* AHandle);
  // Places the picture by FitVideoRect and has the decoder convert to that size.
  void FitVideoWindow();
  const TXVideoRect& VideoRect() const { return FVideoRect; }
  // Whether the container says how long the video is (otherwise its end is where the pictures end).
  bool DurationKnown() const;
  // Native size of the open video (0 x 0 without one).
  Integer VideoWidth() const;
  Integer VideoHeight() const;

  // Whether the sound plays (on by default; off, the video keeps time by the wall clock).
  bool AudioEnabled() const { return FAudioEnabled; }
  void SetAudioEnabled(bool AValue) { FAudioEnabled = AValue; }
  bool AudioPlaying() const;
  // Whether time goes by Advance alone (off by default; set it before OpenFile): the position is the
  // sum of the DeltaTime seconds Advance was given while playing, the sound is not played, and
  // Advance shows every picture due by then, each in turn, waiting for the decoder. For pictures
  // recorded off-screen, which the machine's load must not change; playing in real time drops the
  // pictures that come late.
  bool Stepped() const { return FStepped; }
  void SetStepped(bool AValue) { FStepped = AValue; }

  // Fires OnVideoEnd when the position has reached the duration (also without a file: 0 is not
  // greater than 0); shows the picture due first.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // Shows the picture due at the current time on the surface.
  void Present();

  double GetDuration() override;
  double GetTimePosition() override;
  void DoSetTimePosition(double AValue) override;
  void SetSize(Integer AWidth, Integer AHeight) override;
  void SetPosition(Integer AX, Integer AY) override;
  void Play() override;
  void Pause() override;
  void Stop() override;

  TVideoEvent OnVideoEnd;

private:
  void Release();
  double Clock();
  bool Ended();
  void StartPresenting();
  void StopPresenting();
  void Draw();

  TXVideoSurface* FHandle = nullptr;             // not owned
  WideString FFileName;
  String FLastError;
  bool FAudioEnabled = true;
  bool FStepped = false;
  TXVideoRect FVideoRect;
  std::unique_ptr<TXVideoPlayerWorker> FWorker;  // the decoder, its thread, the sound and the clock
  Cardinal FTarget = 0;                           // the event loop's target while playing
};

class TXVideoPlayList : public TQVRCadenceAbleComponent
{
public:
  using TPlayListEvent = std::function<void(TXVideoPlayList* ASender)>;

  explicit TXVideoPlayList(TComponent* AOwner);
  ~TXVideoPlayList() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXVideoPlayer* VideoPlayer() const { return FVideoPlayer.get(); }
  TQVRParserEx* Document() const { return FDocument.get(); }
  Integer Index() const { return FIndex; }

  // Loads the play list: one section per video, FileName and CanSkip (default true). The index stays.
  bool LoadFromFile(const String& AFileName);
  // The first video when nothing played yet, else resumes the current one.
  void Start();
  // The next section's video; OnPlayListEnd when it cannot be opened or the list is through.
  void PlayNext();
  // PlayNext when the current video may be skipped.
  void Skip();
  void VideoEnded(TXVideoPlayer* ASender);
  void Advance(const TQVRProgressTimes& ATimes) override;

  TPlayListEvent OnPlayListEnd;

private:
  void FirePlayListEnd();

  std::unique_ptr<TXVideoPlayer> FVideoPlayer;
  std::unique_ptr<TQVRParserEx> FDocument;
  Integer FIndex = -1;
};

// The Flash object's player: the control a TFolvaneFlash drives while its page is shown, and
// the hook through which a library that can play movies supplies it. Without such a library
// the object draws "Requires Flash Player" and its commands do nothing.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::objects {

class TFVPageList;

// A movie player living in a child widget of the object. Calls other than those returning
// facts may complete later; the player reports back through the callbacks.
class FlashPlayerControl {
 public:
  virtual ~FlashPlayerControl() = default;
  // The widget that shows the movie (owned by the object it was made for).
  virtual QWidget* widget() = 0;
  // Scale modes 0 showAll, 1 noBorder, 2 exactFit, 3 noScale.
  virtual void setScaleMode(int mode) = 0;
  virtual void setContextMenu(bool on) = 0;
  // "RRGGBB" (hexadecimal) or empty for the movie's own colour; applies to the next load.
  virtual void setBackgroundColor(const QString& rrggbb) = 0;
  // The folder relative references of the movie resolve against (empty: none).
  virtual void setBaseFolder(const QString& folder) = 0;
  // Loads a movie from its bytes (name: what it is called in messages and as its address).
  // False with error set when the movie cannot be taken at all.
  virtual bool loadBytes(const QByteArray& data, const QString& name, std::string& error) = 0;
  // Unloads the movie ("null").
  virtual void unload() = 0;
  virtual bool playing() const = 0;
  virtual void setLoop(bool on) = 0;
  virtual void play() = 0;
  virtual void stop() = 0;
  // Back to the first frame, not playing.
  virtual void rewind() = 0;
  // Frame and variable access; false with error set when the player cannot do it.
  virtual bool gotoFrame(int frame, std::string& error) = 0;
  virtual bool stepFrame(int delta, std::string& error) = 0;
  virtual bool getVariable(const QString& name, QString& value, std::string& error) = 0;
  virtual bool setVariable(const QString& name, const QString& value, std::string& error) = 0;

  // The movie called FSCommand(command, arguments).
  std::function<void(const QString& command, const QString& args)> onFSCommand;
  // The movie is loaded completely (ready state 4).
  std::function<void()> onLoaded;
  // The movie could not be loaded; the text says why.
  std::function<void(const QString& error)> onLoadFailed;
};

// Makes a player inside parent (null when no player is available on this system).
using FlashPlayerFactory = std::function<std::unique_ptr<FlashPlayerControl>(QWidget* parent)>;
void setFlashPlayerFactory(FlashPlayerFactory factory);
// Called when a publication with a movie is initialised, with the most players one page shows
// at once, so that that many can start ahead of the first page showing one (null: nothing to
// start).
void setFlashPlayerWarmUp(std::function<void(int players)> warmUp);
// Starts `players` players ahead (the hook above; nothing without one).
void warmUpFlashPlayer(int players);
// Whether a factory is installed (the Flash player is available).
bool flashPlayerAvailable();

// Binds FlashPlay, FlashPause, FlashStop, FlashRewind, FlashGotoFrame, FlashForward, FlashBack,
// FlashGetVar and FlashSetVar; objects are found in pages.
void bindFlashCommands(script::ScriptRuntime& rt, TFVPageList* pages);

// "RRGGBB" of a publication colour (0x00BBGGRR; system colours through the palette).
QString flashColorText(int color);

}  // namespace rivaze::objects

// The object types 2-24: one class per type with the keys it reads, their defaults and the
// look it draws from them, and the factory that makes an object from its record.
#pragma once

#include "objects/buttons.h"
#include "objects/edits.h"
#include "objects/lists.h"
#include "objects/object.h"
#include "objects/trackbar.h"

#include <QAbstractButton>
#include <QPointer>
#include <QElapsedTimer>
#include <QPolygon>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QTimer;
class QScrollBar;
class QTextCursor;
class QTextDocument;

namespace rivaze::media {
class MciDevice;
}
namespace rivaze::script {
class ScriptRuntime;
}
namespace rivaze::imaging {
struct GifAnimation;
}

namespace rivaze::objects {

class TFVPageList;

// ---- holders ----

// A holder of objects: its children hear every notification after it (deliver()); a
// re-alignment lays out its own docked children first.
class TFolvaneRepositor : public TFolvaneObj {
  Q_OBJECT
 public:
  using TFolvaneObj::TFolvaneObj;
  void notify(const Notice& n) override;

 protected:
  // A holder enabled or disabled takes every owned child with it, whatever the child's own
  // "ENABLED=" said (Qt alone keeps explicitly disabled children disabled); the children's
  // EnabledState stays as it was.
  void changeEvent(QEvent* e) override;
};

class TFolvaneGroup : public TFolvaneRepositor {
  Q_OBJECT
 public:
  explicit TFolvaneGroup(QWidget* parent);
  void PaintShape(QPainter&) override {}
};

class TFolvaneContainer : public TFolvaneRepositor {
  Q_OBJECT
 public:
  explicit TFolvaneContainer(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  void notify(const Notice& n) override;
  const std::string* actionFor(int eventCode) const override;
  // Margins inside the border; a change lays out the docked children again.
  void SetHorzMargin(int m);
  void SetVertMargin(int m);
  // The size at which the resize script last ran (the size after loading at first).
  QSize lastSize() const { return lastSize_; }
  std::string SizeAction;
  int HorzMargin = 0, VertMargin = 0;

 protected:
  // Inside the border (when there is one), then the vertical and horizontal margins.
  QRect clientRect() const override;
  // A new size: docked children are laid out, every child re-aligns, and the resize script
  // is posted when the size differs from the last one it ran at.
  void resizeEvent(QResizeEvent* e) override;
  // The container's own area does not count its children's windows: the mouse moving onto a
  // child leaves the container, and moving back from the child onto the container enters it.
  void enterEvent(QEnterEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void childMouseEntered() override { mouseLeft(); }

 private:
  QSize lastSize_;
};

// ---- drag objects ----

// Objects the reader may pick up and drop (drag.cpp): DragMode bit 1 free dragging, 2 onto the
// DropTargets ("|"-separated names), 4 to the front after an accepted drop, 8 hidden while
// dragged. The drag shows the object's picture (white see-through) on an overlay of the parent.
class TFolvaneDragObj : public TFolvaneObj {
  Q_OBJECT
 public:
  TFolvaneDragObj(int type, QWidget* parent);
  ~TFolvaneDragObj() override;
  Qt::CursorShape cursorShape() const override;
  bool draggable() const { return (DragMode & 3) != 0; }
  bool dragging() const { return dragImage_ != nullptr; }
  // The drag's picture while one is in progress (null otherwise).
  QWidget* dragImage() const { return dragImage_; }
  // The pointer's travel (parent coordinates) allowed during the drag.
  QRect dropLimits() const { return limits_; }
  std::string DropAction, DropTargets;
  int DragMode = 0;

  // The drag image's mouse moves and release come here (parent coordinates).
  void dragMovedTo(QPoint parentPoint);
  void droppedAt(QPoint parentPoint);

 protected:
  bool readDragKey(std::string_view key, std::string_view value);
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void startDrag(QPoint at);
  void endDrag();
  QPoint clampToLimits(QPoint p) const;
  QPoint pressPoint_, hotSpot_;
  QRect limits_;
  bool armed_ = false, dropping_ = false;
  QWidget* dragImage_ = nullptr;
};

// Shows its rich text ("TEXT=", RTF or plain) inside the border and margins over its own
// background; variable references show their values, links run their scripts.
class TFolvaneText : public TFolvaneDragObj {
  Q_OBJECT
 public:
  explicit TFolvaneText(QWidget* parent);
  ~TFolvaneText() override;
  void readKey(std::string_view key, std::string_view value) override;
  void notify(const Notice& n) override;
  bool watchesVariable(std::string_view reference) const override;
  void PaintShape(QPainter& p) override;
  void SetTxt(std::string_view t) override;
  void FontChanged(bool styleChanged) override { ChangeFont(styleChanged ? 2 : 1); }
  void FontColorChanged() override;
  void SetHorzMargin(int m);
  void SetVertMargin(int m);
  // Builds the shown document from Txt again (RefreshObject).
  void render();
  // The shown text without its formats (paragraphs joined by CR LF), fields with their values.
  std::string plainText();
  // Gives all the text the object's font: mode 1 adds its style to each character's, mode 2
  // replaces it. The result is kept in Txt as RTF; without a document the change waits for
  // the next render.
  void ChangeFont(int mode);
  // The document while the page is shown (null otherwise).
  QTextDocument* document() const { return doc_.get(); }
  // The area the text is laid out in: inside the border and the margins.
  QRect textArea() const;
  // Follows the link at a point of the document, as a click there does; false when no link is
  // there.
  bool followLinkAt(const QPointF& at);
  bool WordWrap = true;
  int HorzMargin = 0, VertMargin = 0;

 protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  std::unique_ptr<QTextDocument> doc_;
  int pendingFontChange_ = 0;
};

// ---- buttons (buttons.h), edit fields (edits.h), list and combo boxes (lists.h) ----

// ---- animations (pictures and shapes: picture.h, shapes.h) ----

// Plays an animated GIF (animator.cpp): frames are held only while its page is shown; a
// painter timer shows them in turn, counts the loops and posts the done script after the last.
class TFolvaneAnimator : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneAnimator(QWidget* parent);
  ~TFolvaneAnimator() override;
  void readKey(std::string_view key, std::string_view value) override;
  const std::string* actionFor(int eventCode) const override;
  Qt::CursorShape cursorShape() const override;
  void PaintShape(QPainter& p) override;
  void notify(const Notice& n) override;
  bool watchesVariable(std::string_view reference) const override;
  // Decodes the file again (only while the page is shown and the object visible).
  void load();
  // GIFPlay: plays the absolute number of loops (0 endless) from the first or the frozen frame.
  void play(long long loops);
  // Stops the painter; with rewind it goes back to the first frame and is no longer playing.
  void stop(bool rewind);
  // GIFStop: stays on the frame shown (without AutoRewind) so that a later play continues there.
  void freeze();
  // Stops and drops the frames.
  void unload();
  void SetImageFile(std::string_view file);
  void SetAutoSizing(bool on);
  // Hiding an animator on a shown page drops its frames; showing it loads them again.
  void setVisible(bool visible) override;
  bool loaded() const;
  bool playing() const { return playing_; }
  bool animating() const { return animating_; }
  int currentFrame() const { return frame_; }
  int frameCount() const;
  int loopsDone() const { return loopsDone_; }
  std::string ClickAction, DoneAction, ImageFile;
  bool AutoStart = true, AutoSizing = true, AutoRewind = true;
  int LoopCount = 0;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void advance();
  void schedule();
  void applyAutoSize();
  std::unique_ptr<imaging::GifAnimation> anim_;
  QTimer* painter_ = nullptr;
  bool showing_ = false, playing_ = false, animating_ = false, countLoops_ = false;
  int frame_ = 0, loopsDone_ = 0, resumeFrame_ = 0;
};

// ---- articles ----

// An article shows the rich or plain text of a file (embedded or on disk), scrolled by its
// scroll bar, the wheel and the keys; links run scripts or jump to bookmarks (":name").
class TBaseArticle : public TFolvaneObj {
  Q_OBJECT
 public:
  TBaseArticle(int type, QWidget* parent);
  ~TBaseArticle() override;
  void notify(const Notice& n) override;
  bool watchesVariable(std::string_view reference) const override;
  void PaintShape(QPainter& p) override;
  virtual void SetTextFile(std::string_view name);
  // Reloads the file; reset scrolls back to the top.
  virtual void LoadText(bool reset);
  // Scrolls the bookmark of that name to the top; false when there is none.
  virtual bool JumpTo(std::string_view bookmark);
  // The shown text without its formats (paragraphs joined by CR LF).
  std::string plainText() const;
  QTextDocument* document() const { return doc_.get(); }
  // The area the text is laid out in: inside the border, less the scroll bar.
  QRect textArea() const;
  // Follows the link at a point of the document (a bookmark jump or its script), as a click
  // there does; false when no link is there.
  bool followLinkAt(const QPointF& at);
  int scrollPosition() const { return top_; }
  Qt::CursorShape cursorShape() const override;
  // Selection and copying, allowed only with AllowCopy.
  void SetAllowCopy(bool on);
  bool hasSelection() const;
  // The selected text (code page; empty without a selection).
  std::string selectedText() const;
  void SelectAll();
  // Selects length characters from position and scrolls them into view (a found text).
  void markRange(int position, int length);
  // Puts the selection on the clipboard as rich text (no link targets or field names) and
  // plain text; false when nothing is selected.
  bool CopySelection();
  // The context menu of AllowCopy: copy (enabled with a selection) and select all.
  QMenu* makeCopyMenu();
  std::string TextFile;
  bool AllowCopy = false, OverrideFont = false;

 protected:
  bool readArticleKey(std::string_view key, std::string_view value);
  virtual bool showsScrollBar() const { return false; }
  virtual bool wraps() const { return true; }
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 protected:
  void layoutViewer();
  void scrollTo(int y);
  // The document and the selection in it are dropped (the viewer is freed).
  void dropViewer();

  std::unique_ptr<QTextDocument> doc_;

 private:
  void openViewer();
  void closeViewer();
  // The document position under a widget point (-1 outside the text).
  int positionAt(const QPointF& at) const;

  std::unique_ptr<QTextCursor> selection_;
  bool selecting_ = false;
  QScrollBar* bar_ = nullptr;
  int top_ = 0, savedTop_ = 0;
};

class TFolvaneArticle : public TBaseArticle {
  Q_OBJECT
 public:
  explicit TFolvaneArticle(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  bool ScrollBars = true, WordWrap = true;

 protected:
  bool showsScrollBar() const override { return ScrollBars; }
  bool wraps() const override { return WordWrap; }
};

// One frame of a chain through which the text of one file flows: frames naming the same file
// (any case) are chained after loading, the first frame loads the file into its source
// document and pours it through the frames; a frame off screen keeps its share in Txt.
class TFolvaneLinkedArticle : public TBaseArticle {
  Q_OBJECT
 public:
  explicit TFolvaneLinkedArticle(QWidget* parent);
  ~TFolvaneLinkedArticle() override;
  void readKey(std::string_view key, std::string_view value) override;
  void notify(const Notice& n) override;
  bool watchesVariable(std::string_view reference) const override;
  // Stores the name only: the chain loads it when it is built or told to reload.
  void SetTextFile(std::string_view name) override;
  // Reflows the chain from its first frame (reload: the file is read again).
  void LoadText(bool reload) override;
  // Finds the frame holding the bookmark and asks for it to be shown (posted); false when no
  // frame holds it.
  bool JumpTo(std::string_view bookmark) override;

  TFolvaneLinkedArticle* LinkPrev() const { return prev_; }
  TFolvaneLinkedArticle* LinkNext() const { return next_; }
  TFolvaneLinkedArticle* firstFrame();
  // Appends this frame to the chain ending in last.
  void linkAfter(TFolvaneLinkedArticle* last);
  // SetObjectFont: the first frame's font and colour go to every frame, each overriding the
  // file's fonts, and the chain reloads.
  void overrideChainFont();
  // Asks the first frame for a reflow: counted and posted, so a burst reflows once.
  void requestReflow();
  // Pours the file through the chain now (run on the first frame).
  void reflow(bool reload);
  // This frame's share as plain text (from the viewer, else from Txt).
  std::string frameText();
  // First frame: reflows run so far, requests posted and not handled, field state (2 unknown,
  // 0 the text has fields, 1 it has none).
  int reflowCount() const { return reflows_; }
  int pendingReflows() const { return pending_; }
  int fieldState() const { return fieldState_; }
  // Whether the frame has joined a chain (chains are built once, after loading).
  bool Linked = false;

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void LineChanged() override;

 private:
  friend struct ChainPouring;
  void openFrame();
  void closeFrame();
  void variableChanged(std::string_view reference);
  // Puts source's text from `from` to `to` into the viewer, or into Txt without one.
  void takeShare(const QTextDocument& source, int from, int to);
  // Asks for a reflow when the text area differs from the one the text was poured into.
  void areaChanged();

  QPointer<TFolvaneLinkedArticle> prev_, next_;
  std::unique_ptr<QTextDocument> source_;  // first frame: the whole file
  std::string sourceName_;                  // first frame: the file the source holds
  int pending_ = 0, reflows_ = 0, fieldState_ = 2;
  bool reflowing_ = false, again_ = false, againReload_ = false;
  QSize pouredArea_;
};

// Builds the chains of linked articles: the master page's objects, then pages 1, 2, … in
// order (owner order, depth first); frames naming the same file (any case) join one chain.
// Then every chain whose first frame's Txt is empty reflows. Returns the number of chains.
int buildArticleChains(TFVPageList& pages);

// Shows the progress of a reflow through many frames.
class ChainProgress {
 public:
  virtual ~ChainProgress() = default;
  virtual void step() = 0;
};
// Makes the progress display of a reflow through `frames` frames (none by default).
void setChainProgressMaker(std::function<std::unique_ptr<ChainProgress>(int frames)> maker);
// Binds ArticleJumpTo; it finds objects in pages (and shows the pages of articles it jumps in).
void bindArticleCommands(script::ScriptRuntime& rt, TFVPageList* pages);

// ---- timers, media, browser, Flash ----

// An invisible object that runs its script at a fixed interval (timer.cpp): the interval is
// measured from the end of the previous tick's script, and the elapsed time since the start
// is published in its variable.
class TFolvaneTimer : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneTimer(QWidget* parent);
  ~TFolvaneTimer() override;
  void readKey(std::string_view key, std::string_view value) override;
  void endRead() override;
  void notify(const Notice& n) override;
  // TimerStart: the interval's absolute value (10 ms at least), restarted from now.
  void start(long long interval);
  // TimerStop: no more ticks; the elapsed time is published once more.
  void stop();
  // Writes the milliseconds since the last start into the variable (when one is bound).
  void publish();
  bool running() const { return running_; }
  // The period the internal timer runs with, after the clamps.
  int effectiveInterval() const;
  std::string TimerAction;
  bool AutoStart = true, AutoStop = true, RunOnce = false;
  long long Interval = 1000;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void tick();
  QTimer* timer_ = nullptr;
  QElapsedTimer started_;
  bool running_ = false;
};

class TFolvaneMediaPlayer : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneMediaPlayer(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  const std::string* actionFor(int eventCode) const override;
  Qt::CursorShape cursorShape() const override;
  void PaintShape(QPainter& p) override;
  void notify(const Notice& n) override;
  bool watchesVariable(std::string_view reference) const override;
  std::string ClickAction, DoneAction, CancelAction, PlayAction, FileName;
  int PaintMode = 1;
  bool ShowControls = true, Loop = false;

  // Playback (media_player.cpp): the device exists while the page is shown.
  ~TFolvaneMediaPlayer() override;
  void openFile();
  void play(bool withEvent);
  void stop();
  void cancel();
  void pauseOrResume();
  bool isOpen() const;
  bool isPlaying() const { return playing_; }
  // Length and position in milliseconds (0 without an open file).
  long long mediaLength() const;
  long long mediaPosition() const;
  // The widget video is drawn in (null without a device).
  QWidget* videoBox() const { return videoBox_; }
  // The control bar's buttons (tags 1 play, 2 pause, 3 stop) and slider; null without a bar.
  QAbstractButton* controlButton(int tag) const;
  TFolvaneTrackBar* slider() const { return slider_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void boundVariableChanged(std::string_view value) override;

 private:
  void createDevice();
  void destroyDevice();
  void closeFile();
  void layoutVideo();
  void positionTick();
  void playbackEnded(int result);
  // Playback started, done or cancelled: raised whether the player is enabled or not (only
  // enter, exit and change follow the enabled state), unless events are suppressed.
  void raisePlaybackEvent(int eventCode);
  QRect viewArea() const;
  void buildControlBar();
  void freeControlBar();
  void layoutControlBar();
  // Enables the three buttons as the device allows each operation.
  void updateButtons();
  void sliderMoved();

  std::unique_ptr<media::MciDevice> device_;
  QPointer<QWidget> videoBox_;
  QTimer* positionTimer_ = nullptr;
  QPointer<QWidget> controlBar_;
  QPointer<TFolvaneTrackBar> slider_;
  bool playing_ = false;
};

class TFolvaneWebBrowser : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneWebBrowser(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  // The engine (objects/browser_engine.h) takes notifications and paints the view.
  void notify(const Notice& n) override;
  bool watchesVariable(std::string_view reference) const override;
  void PaintShape(QPainter& p) override;
  void PaintTo(QPainter& p, int x, int y) override;
  std::string BeforeAction, DownloadBeginAction, DownloadCompleteAction, AfterAction, StatusVarName,
      DefaultURL, TitleVarName, URLVarName;
  bool HideScrollBars = false, AllowContextMenu = true, SilentMode = false, TrapPopupWindows = false,
       ShowToolBar = false, ShowStatusBar = false, EnhancedSecurity = true;
};

class FlashPlayerControl;

class TFolvaneFlash : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneFlash(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  const std::string* actionFor(int eventCode) const override;
  std::string DoneAction, CancelAction, LoadedAction, FileName;
  bool AutoStart = true, AutoRewind = true, AllowContextMenu = false, AllowScriptAccess = true,
       Loop = false, UseBackgroundColor = false, UseFlashLoopSettings = false;
  int ScaleMode = 0;

  // Playback (flash.cpp): the player exists while the page is shown.
  ~TFolvaneFlash() override;
  void notify(const Notice& n) override;
  bool watchesVariable(std::string_view reference) const override;
  void load();
  void play(bool loop);
  void stop();
  void pauseOrResume();
  void rewind();
  // RefreshObject: the player made again and the movie loaded again.
  void refresh();
  void SetFileName(std::string_view name);
  void SetScaleMode(int mode);
  void SetUseBackgroundColor(bool on);
  bool IsOpen() const { return isOpen_; }
  // The open movie's number of frames, from its header (0 without a movie).
  int FrameCount() const { return isOpen_ ? frameCount_ : 0; }
  bool paused() const { return paused_; }
  bool looping() const { return looping_; }
  // The player (null while the page is not shown or no player is available).
  FlashPlayerControl* player() const { return player_.get(); }
  QWidget* playerWidget() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void FillChanged() override;
  void LineChanged() override;

 private:
  void createPlayer();
  void destroyPlayer();
  void placePlayer();
  void endTick();
  void fsCommand(const QString& command, const QString& args);
  void raisePlaybackEvent(int eventCode);
  std::unique_ptr<FlashPlayerControl> player_;
  QTimer* endTimer_ = nullptr;
  bool isOpen_ = false, looping_ = false, paused_ = false, pageShown_ = false;
  int frameCount_ = 0;
};

// The colour links are drawn in (the publication's "LINKCOLOR=", blue until set).
void setHyperlinkColor(int color);

// Makes the object of a record (and its children, for groups and containers) as a child of
// parent; areaOrigin is added to line end points of objects lying directly on a page.
TFolvaneObj* createObject(const ObjectRecord& rec, QWidget* parent, QPoint areaOrigin);

class TFVPageList;
// Binds the media player's commands (MediaPlayerPlay, -Stop, -Pause, -Rewind); objects are
// found in pages.
void bindMediaPlayerCommands(script::ScriptRuntime& rt, TFVPageList* pages);

}  // namespace rivaze::objects

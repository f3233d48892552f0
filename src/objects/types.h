// The object types 2-24: one class per type with the keys it reads, their defaults and the
// look it draws from them, and the factory that makes an object from its record.
#pragma once

#include "objects/buttons.h"
#include "objects/edits.h"
#include "objects/lists.h"
#include "objects/object.h"
#include "objects/trackbar.h"

#include <QPolygon>

#include <string>
#include <vector>

namespace rivaze::objects {

// ---- holders ----

class TFolvaneRepositor : public TFolvaneObj {
  Q_OBJECT
 public:
  using TFolvaneObj::TFolvaneObj;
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
  std::string SizeAction;
  int HorzMargin = 0, VertMargin = 0;
};

// ---- drag objects ----

class TFolvaneDragObj : public TFolvaneObj {
  Q_OBJECT
 public:
  using TFolvaneObj::TFolvaneObj;
  Qt::CursorShape cursorShape() const override;
  std::string DropAction, DropTargets;
  int DragMode = 0;

 protected:
  bool readDragKey(std::string_view key, std::string_view value);
};

class TFolvaneText : public TFolvaneDragObj {
  Q_OBJECT
 public:
  explicit TFolvaneText(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  bool WordWrap = true;
  int HorzMargin = 0, VertMargin = 0;
};

// ---- buttons (buttons.h), edit fields (edits.h), list and combo boxes (lists.h) ----

// ---- animations (pictures and shapes: picture.h, shapes.h) ----

class TFolvaneAnimator : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneAnimator(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  const std::string* actionFor(int eventCode) const override;
  Qt::CursorShape cursorShape() const override;
  void PaintShape(QPainter& p) override;
  std::string ClickAction, DoneAction, ImageFile;
  bool AutoStart = true, AutoSizing = true, AutoRewind = true;
  int LoopCount = 0;
};

// ---- articles ----

class TBaseArticle : public TFolvaneObj {
  Q_OBJECT
 public:
  using TFolvaneObj::TFolvaneObj;
  std::string TextFile;
  bool AllowCopy = false, OverrideFont = false;

 protected:
  bool readArticleKey(std::string_view key, std::string_view value);
};

class TFolvaneArticle : public TBaseArticle {
  Q_OBJECT
 public:
  explicit TFolvaneArticle(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  bool ScrollBars = true, WordWrap = true;
};

class TFolvaneLinkedArticle : public TBaseArticle {
  Q_OBJECT
 public:
  explicit TFolvaneLinkedArticle(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  bool Linked = false;
};

// ---- timers, media, browser, Flash ----

class TFolvaneTimer : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneTimer(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  void endRead() override;
  std::string TimerAction;
  bool AutoStart = true, AutoStop = true, RunOnce = false;
  int Interval = 1000;
};

class TFolvaneMediaPlayer : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneMediaPlayer(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  const std::string* actionFor(int eventCode) const override;
  Qt::CursorShape cursorShape() const override;
  void PaintShape(QPainter& p) override;
  std::string ClickAction, DoneAction, CancelAction, PlayAction, FileName;
  int PaintMode = 1;
  bool ShowControls = true, Loop = false;
};

class TFolvaneWebBrowser : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneWebBrowser(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  std::string BeforeAction, DownloadBeginAction, DownloadCompleteAction, AfterAction, StatusVarName,
      DefaultURL, TitleVarName, URLVarName;
  bool HideScrollBars = false, AllowContextMenu = true, SilentMode = false, TrapPopupWindows = false,
       ShowToolBar = false, ShowStatusBar = false, EnhancedSecurity = true;
};

class TFolvaneFlash : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneFlash(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  std::string DoneAction, CancelAction, LoadedAction, FileName;
  bool AutoStart = true, AutoRewind = true, AllowContextMenu = false, AllowScriptAccess = true,
       Loop = false, UseBackgroundColor = false, UseFlashLoopSettings = false;
  int ScaleMode = 0;
};

// Makes the object of a record (and its children, for groups and containers) as a child of
// parent; areaOrigin is added to line end points of objects lying directly on a page.
TFolvaneObj* createObject(const ObjectRecord& rec, QWidget* parent, QPoint areaOrigin);

}  // namespace rivaze::objects

// What the loader reads from a publication text: the header settings of the main window,
// the menus, and (beside the record, publication/pages.h) the pages with their objects.
#pragma once

#include "publication/pages.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rivaze::shell {

// Header settings with their values before a publication text is read.
struct PublicationSettings {
  std::string title, author;
  int screenWidth = 640, screenHeight = 480;
  int screenColors = 0;  // 0: the display's own colour count
  std::string appCursor, hotspotCursor, dragCursor, busyCursor;
  std::string startPassword, exitPassword;
  bool allowEsc = true, allowPageUpDn = true;
  int windowStyle = 0, windowOrder = 0, windowProps = 31, windowPos = 0;
  std::string windowRegKey;
  bool screenAutoSize = false;
  int minPubWidth = 0, minPubHeight = 0;
  int bkndColor = 0;
  std::string shapeFile;
  int shapeTransColor = 536870912;
  int bidiMode = 0;
  bool autoReturn = false;
  int returnTime = 60;
  std::string returnAction, startupAction, shutdownAction, activateAction, deactivateAction,
      pageChangeAction, subroutineAction;
  bool useUpdateTimer = true, showErrors = true, showMarquee = false, mouseExit = false;
  bool noCtrlAltDel = false, noPrintScrn = false, bypassPrintDlg = false;
  std::string helpFile, alertBoxImage, msgBoxImage, exitBoxImage;
  std::string customFontName = "MS Sans Serif";
  int customFontSize = 8, customFontStyle = 1, customCharset = 1;
  int linkColor = 16711680;  // blue
  int cacheSize = 30;
  int extractOp = 132;
  std::string extractDir, pubVersion, embeddedFiles;
  // The publication's interface strings by key name without "=" ("L_OK" …).
  std::map<std::string, std::string> interfaceStrings;
};

// One menu item with its sub-items.
struct MenuItem {
  std::string name, caption, action;
  int state = 3;  // 1 visible, 2 enabled, 4 ticked, 8 toggles its tick
  int key = 0;    // virtual key + 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt
  std::string var;
  std::vector<std::unique_ptr<MenuItem>> items;
  bool isSeparator() const { return caption == "-"; }
};

// The publication record: what the text says, but the pages. Whatever holds it with its pages
// makes the pages go first (a member of a derived type): the objects keep views of the text.
struct PublicationRecord {
  // Storage of the key values the objects keep as views: the publication text itself (whole or
  // in blocks) and the values the loader had to rewrite (line breaks restored) or copy.
  std::string text;
  std::vector<std::unique_ptr<char[]>> textBlocks;  // the text when it was read in blocks
  std::deque<std::string> strings;
  PublicationSettings settings;
  std::unique_ptr<MenuItem> mainMenu, trayMenu;  // roots hold the top-level items
  bool ownPalettes = false;
  int linkedArticles = 0;
  int applicationMode = 0;  // from the container: decides whether the tray menu is read
};

// A publication read without being shown (tools, fuzzing): the record with its pages.
struct ReadPages : PublicationRecord {
  objects::PageTable pages;
};

}  // namespace rivaze::shell

// Previewing a publication without playing it: every page rendered to a picture with a contact
// sheet, and every text a reader sees, for archives that index their publications. Nothing runs:
// no script, no sound, no network; only the container is read.
#pragma once

#include <QSize>
#include <QString>

#include <cstdio>
#include <string>

namespace rivaze::objects {
class TFVPageList;
}

namespace rivaze::shell {

class PageView;
struct ReadPublication;

// The pages' PNG quality as Qt takes it (0 compresses most, 100 least): 80 to 89 is zlib's
// fastest level that compresses; from 90 nothing is compressed, and files fifty times larger
// cost more to write than the lightest compression costs to make. Pixels are the same at
// every quality.
inline constexpr int kPreviewPngQuality = 85;

struct SnapshotOptions {
  double scale = 1.0;  // the pictures' size against the publication's screen size
};

// Renders each page of the publication as it shows when entered into dir (made if missing):
// "NNN-<title>.png" and "index.html" linking them. Needs a QApplication (offscreen will do).
// Returns the number of pages written, -1 with error set when dir cannot be written.
int snapshotPages(ReadPublication& read, const QString& dir, const SnapshotOptions& options, std::string& error);

// What renderPages draws and where: the page view showing the pages, the publication's screen
// size and title (for the contact sheet).
struct PageRendering {
  PageView& view;
  objects::TFVPageList& pages;
  QSize screen;
  QString title;
};

// Renders every page through the view into dir (made if missing), as snapshotPages does:
// each page entered, refreshed and its objects held still; a page already drawn is dropped
// once left. The page shown when called keeps its objects until its turn comes. The view must
// be shown. Returns the number of pages written, -1 with error set when dir cannot be written.
int renderPages(const PageRendering& what, const QString& dir, const SnapshotOptions& options, std::string& error);

// Writes every text of the publication to out in UTF-8: as JSON lines {"page", "index",
// "object", "type", "kind", "text"} when json is set, else as readable lines under a heading
// per page. Needs a QApplication. Returns the number of texts written.
int writeTexts(ReadPublication& read, std::FILE* out, bool json);

// The file name a page's picture gets: its number (at least three digits) and its title with
// what file systems refuse replaced.
QString pagePictureName(int index, int count, const QString& title);

}  // namespace rivaze::shell

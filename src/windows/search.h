// Searching the publication's text: pages of a scope in order, on each page the visible
// objects (captions, rich text, edit fields, list items), and the text files that the pages'
// scripts would show in text windows; a match brings its page up and is marked there.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QTextDocument;
class QWidget;

namespace rivaze::objects {
class TFVPageList;
class TFolvaneObj;
}  // namespace rivaze::objects
namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::windows {

// A pattern of the search: letter case ignored, "*" standing for any run of characters.
// Returns the position of the first match at or after from in text and its length; -1 for none.
int findInText(const QString& text, const QString& pattern, int from, int* length);

// The same in a rich-text document (its hidden text is not part of it).
int findInDocument(const QTextDocument& doc, const QString& pattern, int from, int* length);

// The text files a script would show with TextWindow: the sixth parameter of each such line
// (variables filled in), with the line itself.
struct ShownFile {
  std::string name;  // as the line names it after preparation
  std::string line;  // the TextWindow line
};
std::vector<ShownFile> shownFiles(script::ScriptRuntime& rt, std::string_view script);

// A text a reader of an object sees (or a search finds in it), for indexing: its kind
// ("caption", "hint", "text", "items", "page") and the text, plain.
struct ReadableText {
  const char* kind;
  QString text;
};
// The texts of one object: a button's caption, a rich text's or article's words, an edit
// field's text, a list's items (one a line), a browser's embedded page as text, any object's
// hint. Empty texts are left out.
std::vector<ReadableText> readableTexts(objects::TFolvaneObj* o);

// Where a match was found.
struct SearchHit {
  int page = 0;                         // page index
  objects::TFolvaneObj* object = nullptr;  // null for a text file
  int position = -1, length = 0;        // in the object's or file's text; -1: the whole object
  int item = -1;                        // list item
  std::string file;                     // phase 4: the file and the line that shows it
  std::string line;
};

// One search through a scope, resumable after each match.
class PublicationSearch {
 public:
  PublicationSearch(objects::TFVPageList& pages, script::ScriptRuntime& rt) : pages_(pages), rt_(rt) {}

  // Starts afresh (the first-match button): no page, nothing collected.
  void reset();
  // Searches on from the previous match. scope: "" or "CURRENT", "ALL", or titles joined by "|"
  // (each title looked up when the walk reaches it). False when nothing more was found;
  // missingTitle is set (and missedTitle() true) when the walk reached a title that names no
  // page: the search then ends there, without a not-found report.
  bool next(const QString& text, const std::string& scope, SearchHit& hit, std::string& missingTitle);
  bool hasMatch() const { return hadMatch_; }
  // Whether the last next() ended on a title of the scope that names no page.
  bool missedTitle() const { return missedTitle_; }

  // Reads a text file's bytes (embedded first); replaceable by tests.
  std::function<bool(const std::string& name, std::string& bytes)> readFile;

 private:
  bool startScope(const std::string& scope, std::string& missingTitle);
  bool enterScopePage(std::string& missingTitle);
  bool searchPage(SearchHit& hit);
  bool searchObject(objects::TFolvaneObj* o, SearchHit& hit);
  bool searchFiles(SearchHit& hit);
  void collect(std::string_view script);
  std::vector<objects::TFolvaneObj*> pageObjects(int page) const;

  objects::TFVPageList& pages_;
  script::ScriptRuntime& rt_;
  QString pattern_;
  std::vector<int> scopePages_;          // "CURRENT" and "ALL": the page indexes
  std::vector<std::string> scopeTitles_;  // a title list: the titles, looked up as reached
  std::size_t scopeAt_ = 0;
  int page_ = -1;       // page being searched, -1 before the scope starts
  int phase_ = 1;       // 1 objects, 2 enter script, 3 exit script, 4 collected files
  std::size_t objectAt_ = 0;
  int from_ = 0;        // where the next search in the current object or file starts
  std::size_t fileAt_ = 0;
  std::vector<ShownFile> files_;
  bool hadMatch_ = false;
  bool missedTitle_ = false;
};

// Marks a hit on screen: rich text selected and scrolled to, edit text selected, a list item
// selected, anything else flashed (inverted eight times, 50 ms apart).
void markHit(const SearchHit& hit);

// Find "scope", FindFirst "text" "scope", FindNext; CloseWindow "FIND" ends the search.
void bindFindCommands(script::ScriptRuntime& rt, objects::TFVPageList* pages);

// Destroys the find window of these pages and the search with it (CloseWindow "FIND", and the
// end of the publication).
void closeFindWindow(const objects::TFVPageList* pages);

// The find window of these pages while it exists (for tests), else null.
QWidget* findWindow(const objects::TFVPageList* pages);

}  // namespace rivaze::windows

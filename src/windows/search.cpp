// The text search: patterns, the walk through pages, objects, scripts and shown files, the
// marking of a match, the find window and its commands.
#include "windows/search.h"

#include "objects/background.h"
#include "objects/buttons.h"
#include "objects/edits.h"
#include "objects/file_names.h"
#include "objects/files.h"
#include "objects/lists.h"
#include "objects/pagelist.h"
#include "objects/types.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "richtext/document.h"
#include "richtext/find.h"
#include "richtext/rtf_reader.h"
#include "script/cmd_common.h"
#include "script/events.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "windows/custom_windows.h"
#include "windows/dialog_look.h"
#include "windows/query_form.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <unordered_map>

namespace rivaze::windows {

using objects::TFolvaneObj;

namespace {

// The compiled expression of a search pattern, kept while one search asks object after object.
const QRegularExpression& patternExpression(const QString& pattern) {
  static QString lastPattern;
  static QRegularExpression last;
  if (pattern == lastPattern && last.isValid() && !lastPattern.isEmpty()) return last;
  last = richtext::wildcardExpression(pattern);
  lastPattern = pattern;
  return last;
}

// The caption of a button as it shows: variables filled in, without the short-cut mark.
QString shownCaption(const TFolvaneObj& o) {
  const QString prepared = platform::fromCodePage(objects::captionText(o.Txt()));
  QString out;
  for (int i = 0; i < prepared.size(); ++i) {
    if (prepared[i] == u'&' && i + 1 < prepared.size()) ++i;
    else if (prepared[i] == u'&') continue;
    out += prepared[i];
  }
  return out;
}

bool isButton(int type) {
  return type == objects::otPushButton || type == objects::otCheckBox || type == objects::otRadioButton;
}

// The scripts of an object in the order the search collects them.
std::vector<const std::string*> scriptsOf(const TFolvaneObj& o) {
  std::vector<const std::string*> out;
  for (int code : {objects::evClick, objects::evSizeChanged, objects::evTextChanged, objects::evSelectionChanged,
                   objects::evValueChanged, objects::evMouseEnter, objects::evMouseExit, objects::evRightClick,
                   objects::evDropped, objects::evDoubleClick}) {
    const std::string* s = o.actionFor(code);
    if (s && !s->empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  }
  return out;
}

// Script links of a document: targets that do not jump to a bookmark.
std::vector<std::string> scriptLinks(const QTextDocument& doc) {
  std::vector<std::string> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QByteArray target = it.fragment().charFormat().property(richtext::kLinkTarget).toByteArray();
      if (!target.isEmpty() && !target.startsWith(':')) out.push_back(target.toStdString());
    }
  return out;
}

// Plain text as a document made from it gives it back: line ends one "\n", no-break spaces
// plain spaces (no document is made for it, and it holds no links).
QString plainAsDocument(std::string_view bytes) {
  QString text = platform::fromCodePage(bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QChar('\r'), QChar('\n'));
  text.replace(QChar(0xA0), QChar(' '));
  return text;
}

// What the search reads of a rich text: the text as its document shows it, and its script links.
struct SearchText {
  QString text;
  std::vector<std::string> links;
};

// The search text of a text's bytes (RTF through a document, plain text directly), read once and
// kept for later searches (keyed by the bytes; the store is emptied when it grows past its bound).
// Per process: what it keeps follows from the bytes alone, whichever publication asks.
const SearchText& keptSearchText(const std::string& bytes) {
  constexpr std::size_t kMaxKeptBytes = 16 * 1024 * 1024;
  static std::unordered_map<std::string, SearchText> kept;
  static std::size_t keptBytes = 0;
  if (auto it = kept.find(bytes); it != kept.end()) return it->second;
  if (keptBytes + bytes.size() > kMaxKeptBytes) {
    kept.clear();
    keptBytes = 0;
  }
  keptBytes += bytes.size();
  if (!richtext::isRtf(bytes)) return kept.emplace(bytes, SearchText{plainAsDocument(bytes), {}}).first->second;
  // Only the text and links are read: the document is never laid out (its layout, made on first
  // use, would be most of the cost).
  QTextDocument doc;
  doc.setUndoRedoEnabled(false);
  richtext::readRtf(doc, bytes, richtext::Defaults{});
  return kept.emplace(bytes, SearchText{doc.toPlainText(), scriptLinks(doc)}).first->second;
}

// The search text of an object's rich text: from its document while its page is shown, else
// from its text or its file. False for objects without rich text.
bool searchTextOf(TFolvaneObj* o, SearchText& out) {
  std::string bytes;
  const QTextDocument* shown = nullptr;
  if (auto* t = qobject_cast<objects::TFolvaneText*>(o)) {
    shown = t->document();
    if (!shown) bytes = t->Txt();
  } else if (auto* a = qobject_cast<objects::TBaseArticle*>(o)) {
    shown = a->document();
    QByteArray data;
    if (!shown && !a->TextFile.empty() && objects::readObjectFile(objects::resolveFileName(a->TextFile), data))
      bytes.assign(data.constData(), std::size_t(data.size()));
  } else {
    return false;
  }
  out = shown ? SearchText{shown->toPlainText(), scriptLinks(*shown)} : keptSearchText(bytes);
  return true;
}

// Inverts a rectangle of a widget eight times, 50 ms apart, so that it ends as it was.
void flash(QWidget* w, const QRect& r) {
  if (!w || !w->isVisible()) return;
  auto* veil = new QWidget(w);
  veil->setAttribute(Qt::WA_TransparentForMouseEvents);
  veil->setGeometry(r);
  const QImage under = w->grab(r).toImage();
  QImage inverted = under;
  inverted.invertPixels();
  auto* label = new QLabel(veil);
  label->setPixmap(QPixmap::fromImage(inverted));
  label->resize(r.size());
  for (int i = 0; i < 8; ++i) {
    veil->setVisible(i % 2 == 0);
    veil->raise();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 50) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
      QThread::msleep(5);
    }
  }
  delete veil;
}

}  // namespace

int findInText(const QString& text, const QString& pattern, int from, int* length) {
  if (pattern.isEmpty() || from < 0 || from > text.size()) return -1;
  const QRegularExpressionMatch m = patternExpression(pattern).match(text, from);
  if (!m.hasMatch()) return -1;
  if (length) *length = int(m.capturedLength());
  return int(m.capturedStart());
}

int findInDocument(const QTextDocument& doc, const QString& pattern, int from, int* length) {
  const richtext::Found f = richtext::find(doc, pattern, from);
  if (f && length) *length = f.length;
  return f.position;
}

std::vector<ShownFile> shownFiles(script::ScriptRuntime& rt, std::string_view scriptText) {
  std::vector<ShownFile> out;
  if (scriptText.empty()) return out;
  // The catalogue is fixed: the command's id is looked up once.
  static const int textWindow = script::cmd::builtinId("TextWindow");
  std::size_t at = 0;
  while (at <= scriptText.size()) {
    std::size_t end = scriptText.find_first_of("\r\n\xb6", at);
    if (end == std::string_view::npos) end = scriptText.size();
    const std::string_view line = scriptText.substr(at, end - at);
    at = end + 1;
    const script::ParsedLine parsed = script::parseLine(line);
    if (parsed.kind != script::LineKind::Command || parsed.split.missingQuote || parsed.split.count < 6) continue;
    if (script::cmd::builtinId(parsed.word) != textWindow) continue;
    std::string file;
    script::prepareParameterFrom(rt, parsed.split.p[5], file, 5, true);
    if (!file.empty()) out.push_back({file, std::string(parsed.text)});
  }
  return out;
}

// ---- the walk --------------------------------------------------------------------------

void PublicationSearch::reset() {
  scopePages_.clear();
  scopeTitles_.clear();
  scopeAt_ = 0;
  page_ = -1;
  phase_ = 1;
  objectAt_ = 0;
  from_ = 0;
  fileAt_ = 0;  // each collected file is searched once per search, on the page after its collection
  files_.clear();
  hadMatch_ = false;
}

bool PublicationSearch::startScope(const std::string& scope, std::string& missingTitle) {
  scopePages_.clear();
  scopeTitles_.clear();
  if (scope.empty() || platform::equalsNoCase(scope, "CURRENT")) {
    scopePages_.push_back(pages_.currentIndex());
  } else if (platform::equalsNoCase(scope, "ALL")) {
    for (int i = 1; i <= pages_.count(); ++i) scopePages_.push_back(i);
  } else {
    std::size_t from = 0;
    while (true) {
      const std::size_t bar = scope.find('|', from);
      scopeTitles_.push_back(scope.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
  }
  scopeAt_ = 0;
  return enterScopePage(missingTitle) && page_ >= 0;
}

// Makes the page at the scope's place scopeAt_ the one searched (none past the scope's end).
// A title list names its pages as the walk reaches them: false for a title no page has.
bool PublicationSearch::enterScopePage(std::string& missingTitle) {
  page_ = -1;
  phase_ = 1;
  objectAt_ = 0;
  from_ = 0;
  if (scopeTitles_.empty()) {
    if (scopeAt_ < scopePages_.size()) page_ = scopePages_[scopeAt_];
    return true;
  }
  if (scopeAt_ >= scopeTitles_.size()) return true;
  const int index = pages_.indexOf(scopeTitles_[scopeAt_]);
  if (index < 1) {
    missingTitle = scopeTitles_[scopeAt_];
    missedTitle_ = true;
    return false;
  }
  page_ = index;
  return true;
}

bool PublicationSearch::next(const QString& text, const std::string& scope, SearchHit& hit, std::string& missingTitle) {
  missedTitle_ = false;
  pattern_ = text.toUpper();
  if (pattern_.isEmpty()) return false;
  if (page_ < 0 && !startScope(scope, missingTitle)) {
    reset();
    return false;
  }
  while (page_ >= 0) {
    if (searchPage(hit)) {
      hadMatch_ = true;
      return true;
    }
    ++scopeAt_;
    if (!enterScopePage(missingTitle)) break;
  }
  reset();
  return false;
}

// The visible objects of a page in order (the master page's first when it shows), groups and
// containers followed by their members.
std::vector<TFolvaneObj*> PublicationSearch::pageObjects(int page) const {
  std::vector<TFolvaneObj*> out;
  const objects::TFVPage* p = pages_.page(page);
  if (!p) return out;
  std::vector<objects::TFolvaneBackground*> surfaces;
  if (p->showMasterPage && page != 0) surfaces.push_back(pages_.surface(0));
  surfaces.push_back(pages_.surface(page));
  const QRect area = pages_.publicationArea();
  for (objects::TFolvaneBackground* s : surfaces) {
    if (!s) continue;
    std::vector<TFolvaneObj*> pending;
    const QList<TFolvaneObj*> top = s->objects();
    for (auto it = top.rbegin(); it != top.rend(); ++it) pending.push_back(*it);
    while (!pending.empty()) {
      TFolvaneObj* o = pending.back();
      pending.pop_back();
      if (!o->VisibleState()) continue;
      if (!area.isEmpty() && o->parentWidget() == s && !QRect(o->pos(), o->size()).intersects(area)) continue;
      out.push_back(o);
      const QList<TFolvaneObj*> kids = o->childObjects();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back(*it);
    }
  }
  return out;
}

void PublicationSearch::collect(std::string_view scriptText) {
  for (ShownFile& f : shownFiles(rt_, scriptText)) {
    const bool known = std::any_of(files_.begin(), files_.end(), [&](const ShownFile& g) {
      return platform::equalsNoCase(g.name, f.name);
    });
    if (!known) files_.push_back(std::move(f));
  }
}

bool PublicationSearch::searchObject(TFolvaneObj* o, SearchHit& hit) {
  const int type = o->ObjType();
  hit = SearchHit{};
  hit.page = page_;
  hit.object = o;
  if (isButton(type)) {
    if (from_ == 0 && shownCaption(*o).toUpper().contains(pattern_)) {
      from_ = 1;
      return true;
    }
  } else if (type == objects::otText || type == objects::otArticle || type == objects::otLinkedArticle) {
    SearchText text;
    int len = 0;
    const int at = searchTextOf(o, text) ? findInText(text.text, pattern_, from_, &len) : -1;
    if (at >= 0) {
      from_ = at + 1;
      hit.position = at;
      hit.length = len;
      return true;
    }
    for (const std::string& s : text.links) collect(s);
  } else if (auto* edit = qobject_cast<objects::TFolvaneEditField*>(o)) {
    const QString t = platform::fromCodePage(edit->text()).toUpper();
    const int at = from_ <= t.size() ? int(t.indexOf(pattern_, from_)) : -1;
    if (at >= 0) {
      from_ = at + 1;
      hit.position = at;
      hit.length = int(pattern_.size());
      return true;
    }
  } else if (auto* list = qobject_cast<objects::TFolvaneListBox*>(o)) {
    const QStringList items = list->itemTexts();
    for (int i = from_; i < items.size(); ++i)
      if (items[i].toUpper().contains(pattern_)) {
        from_ = i + 1;
        hit.item = i;
        return true;
      }
  }
  for (const std::string* s : scriptsOf(*o)) collect(*s);
  return false;
}

bool PublicationSearch::searchFiles(SearchHit& hit) {
  for (; fileAt_ < files_.size(); ++fileAt_, from_ = 0) {
    const ShownFile f = files_[fileAt_];
    std::string bytes;
    const bool read = readFile ? readFile(f.name, bytes) : [&] {
      QByteArray data;
      if (!objects::readObjectFile(objects::resolveFileName(f.name), data)) return false;
      bytes.assign(data.constData(), std::size_t(data.size()));
      return true;
    }();
    if (!read) continue;
    QTextDocument doc;
    richtext::loadText(doc, bytes, richtext::Defaults{});
    int len = 0;
    const int at = findInDocument(doc, pattern_, from_, &len);
    if (at >= 0) {
      from_ = at + 1;
      hit = SearchHit{};
      hit.page = page_;
      hit.position = at;
      hit.length = len;
      hit.file = f.name;
      hit.line = f.line;
      return true;
    }
    for (const std::string& s : scriptLinks(doc)) collect(s);
  }
  return false;
}

bool PublicationSearch::searchPage(SearchHit& hit) {
  if (phase_ == 1) {
    const std::vector<TFolvaneObj*> list = pageObjects(page_);
    for (; objectAt_ < list.size(); ++objectAt_, from_ = 0)
      if (searchObject(list[objectAt_], hit)) return true;
    phase_ = 2;
  }
  const objects::TFVPage* p = pages_.page(page_);
  if (phase_ == 2) {
    if (p) collect(p->enterAction);
    phase_ = 3;
  }
  if (phase_ == 3) {
    if (p) collect(p->exitAction);
    phase_ = 4;
    from_ = 0;
  }
  return searchFiles(hit);
}

// ---- indexing --------------------------------------------------------------------------

namespace {

// An HTML page's bytes as text: UTF-8 when they are UTF-8 (pages in plain ASCII too), else the
// encoding the page declares (a byte-order mark or its meta charset) when that is not UTF-8, else
// the Windows code page the pages of the time were written in. A page declared Latin-1 is read
// as Windows-1252, as browsers read it.
QString decodedHtml(const QByteArray& data) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString asUtf8 = utf8.decode(data);
  if (!utf8.hasError()) return asUtf8;
  QStringDecoder declared = QStringDecoder::decoderForHtml(data);
  const QByteArray name = declared.isValid() ? QByteArray(declared.name()).toLower() : QByteArray();
  if (declared.isValid() && !name.contains("utf-8") && !name.contains("8859-1") && !name.contains("latin1") &&
      !name.contains("latin-1") && !name.contains("windows-1252")) {
    const QString text = declared.decode(data);
    if (!declared.hasError()) return text;
  }
  return platform::fromCodePage(std::string_view(data.constData(), std::size_t(data.size())));
}

// The text of an embedded or disk HTML page a browser object shows (empty for addresses on the
// network and files that cannot be read).
QString browserPageText(const objects::TFolvaneWebBrowser& b) {
  const std::string& name = b.DefaultURL;
  if (name.empty() || name.find("://") != std::string::npos) return {};
  QByteArray data;
  if (!objects::readObjectFile(objects::resolveFileName(name), data)) return {};
  QTextDocument doc;
  doc.setHtml(decodedHtml(data));
  return doc.toPlainText();
}

}  // namespace

std::vector<ReadableText> readableTexts(TFolvaneObj* o) {
  std::vector<ReadableText> out;
  const auto add = [&](const char* kind, QString text) {
    text = text.trimmed();
    if (!text.isEmpty()) out.push_back({kind, std::move(text)});
  };
  const int type = o->ObjType();
  if (isButton(type)) {
    add("caption", shownCaption(*o));
  } else if (type == objects::otText || type == objects::otArticle || type == objects::otLinkedArticle) {
    SearchText text;
    if (searchTextOf(o, text)) add("text", text.text);
  } else if (auto* edit = qobject_cast<objects::TFolvaneEditField*>(o)) {
    add("text", platform::fromCodePage(edit->text()));
  } else if (auto* list = qobject_cast<objects::TFolvaneListBox*>(o)) {
    add("items", list->itemTexts().join(QLatin1Char('\n')));
  } else if (auto* browser = qobject_cast<objects::TFolvaneWebBrowser*>(o)) {
    add("text", browserPageText(*browser));
  }
  add("hint", platform::fromCodePage(o->Hint()));
  return out;
}

// ---- marking ---------------------------------------------------------------------------

void markHit(const SearchHit& hit) {
  TFolvaneObj* o = hit.object;
  if (!o) return;
  if (auto* a = qobject_cast<objects::TBaseArticle*>(o); a && hit.position >= 0) {
    a->markRange(hit.position, hit.length);
    return;
  }
  if (auto* edit = qobject_cast<objects::TFolvaneEditField*>(o); edit && hit.position >= 0) {
    if (auto* line = qobject_cast<QLineEdit*>(edit->inner())) {
      line->setSelection(hit.position, hit.length);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(edit->inner())) {
      QTextCursor c = multi->textCursor();
      c.setPosition(hit.position);
      c.setPosition(hit.position + hit.length, QTextCursor::KeepAnchor);
      multi->setTextCursor(c);
      multi->ensureCursorVisible();
    }
    return;
  }
  if (auto* list = qobject_cast<objects::TFolvaneListBox*>(o); list && hit.item >= 0) {
    QRect row;
    if (auto* lw = qobject_cast<QListWidget*>(list->inner())) {
      lw->setCurrentRow(hit.item);
      lw->scrollToItem(lw->item(hit.item));
      row = lw->visualItemRect(lw->item(hit.item));
      row.translate(lw->viewport()->mapTo(o, QPoint(0, 0)));
    } else if (auto* combo = qobject_cast<QComboBox*>(list->inner())) {
      combo->setCurrentIndex(hit.item);
    }
    list->writeSelection();
    flash(o, row.isEmpty() ? o->rect() : row);
    return;
  }
  flash(o, o->rect());
}

// ---- the find window -------------------------------------------------------------------

namespace {

// An interface string as Qt text (empty when the publication sets none).
QString ui(script::UiString which) { return platform::fromCodePage(script::uiString(which)); }

class TFindForm : public QWidget {
 public:
  TFindForm(objects::TFVPageList& pages, script::ScriptRuntime& rt)
      : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), search_(pages, rt), rt_(rt), pages_(&pages) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(ui(script::UiString::FindTitle));
    setFont(dialogFont(dialogLook()));
    auto* prompt = new QLabel(ui(script::UiString::FindPrompt), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("SearchEdit"));
    first_ = new QPushButton(ui(script::UiString::FindFirst), this);
    next_ = new QPushButton(ui(script::UiString::FindNext), this);
    auto* close = new QPushButton(ui(script::UiString::Close), this);
    const QFontMetrics fm(font());
    int bw = 0;
    for (QPushButton* b : {first_, next_, close}) bw = std::max(bw, fm.horizontalAdvance(b->text()) + 16);
    const int bh = std::max(25, fm.height() + 8);
    const int width = std::max(3 * bw + 2 * 8 + 24, 260);
    prompt->setGeometry(12, 12, width - 24, fm.height());
    edit_->setGeometry(12, 16 + fm.height(), width - 24, edit_->sizeHint().height());
    const int top = edit_->geometry().bottom() + 12;
    const int left = (width - (3 * bw + 16)) / 2;
    first_->setGeometry(left, top, bw, bh);
    next_->setGeometry(left + bw + 8, top, bw, bh);
    close->setGeometry(left + 2 * (bw + 8), top, bw, bh);
    setFixedSize(width, top + bh + 12);
    connect(edit_, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    connect(first_, &QPushButton::clicked, this, [this] { searchFromStart(); });
    connect(next_, &QPushButton::clicked, this, [this] { searchOn(); });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    updateButtons();
  }

  void setScope(std::string scope) { scope_ = std::move(scope); }
  void setText(const QString& t) { edit_->setText(t); }
  void prepare() {
    updateButtons();
    edit_->setFocus();
    edit_->selectAll();
  }
  void searchFromStart() {
    search_.reset();
    searchOn();
  }
  // One step of the search: the next match shown and marked, or the end reported.
  // The pages this window searches.
  const objects::TFVPageList* pages() const { return pages_; }
  void searchOn() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    SearchHit hit;
    std::string missing;
    const bool found = search_.next(edit_->text(), scope_, hit, missing);
    QGuiApplication::restoreOverrideCursor();
    if (found) {
      showHit(hit);
    } else if (search_.missedTitle()) {
      rt_.setLastError("\"" + missing + "\"||" + script::message(246));
    } else {
      queryDialog(ui(script::UiString::FindTitle), ui(script::UiString::FindError),
                  QStringList{ui(script::UiString::Ok)}, dialogPicture(dialogLook().alertPicture));
      edit_->setFocus();
      edit_->selectAll();
    }
    updateButtons();
  }

 private:
  void updateButtons() {
    first_->setEnabled(!edit_->text().isEmpty());
    next_->setEnabled(!edit_->text().isEmpty() && search_.hasMatch());
  }
  // Brings the page of a hit up, marks it and moves the window out of its way.
  void showHit(const SearchHit& hit) {
    script::ScriptHost& host = rt_.host();
    if (hit.page != host.currentPage()) host.gotoPage(hit.page);
    if (!hit.file.empty()) {
      // The line that shows the file opens its text window, where the match is marked.
      script::runScript(rt_, hit.line, {}, 0, script::kEventExternal);
      if (TFloatingWindowForm* w = WindowManager::instance().find(hit.file))
        if (auto* article = qobject_cast<objects::TBaseArticle*>(w->content()))
          article->markRange(hit.position, hit.length);
      next_->setEnabled(true);
      return;
    }
    markHit(hit);
    if (hit.object && isVisible()) {
      const QRect place(hit.object->mapToGlobal(QPoint(0, 0)), hit.object->size());
      QRect me = frameGeometry();
      if (me.intersects(place)) {
        const QRect desk = screen() ? screen()->availableVirtualGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
        me.moveTop(place.bottom() + 1);
        if (me.bottom() > desk.bottom()) me.moveBottom(std::max(me.height() - 1, place.top() - 1));
        move(me.topLeft());
      }
      raise();
    }
    next_->setEnabled(true);
    next_->setFocus();
  }

  PublicationSearch search_;
  script::ScriptRuntime& rt_;
  const objects::TFVPageList* pages_;
  std::string scope_;
  QLineEdit* edit_ = nullptr;
  QPushButton* first_ = nullptr;
  QPushButton* next_ = nullptr;
};

// The find window searching these pages, when one is open. Each publication has its own; it is
// found among the application's windows, so nothing outside the window keeps it.
TFindForm* formOf(const objects::TFVPageList* pages) {
  if (!pages || !qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = dynamic_cast<TFindForm*>(w); f && f->pages() == pages) return f;
  return nullptr;
}

// The find window over the command's pages, made on first use.
TFindForm* form(script::CommandCall& c) {
  script::ScriptRuntime& rt = c.rt;
  objects::TFVPageList* pages = c.context<objects::TFVPageList>();
  TFindForm* found = formOf(pages);
  if (!found && pages && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    if (QWidget* main = qobject_cast<QWidget*>(rt.runState().hooks().actionReceiver))
      if (main->isMinimized()) main->showNormal();
    found = new TFindForm(*pages, rt);
  }
  return found;
}

// Find scope: the window shown with the last text.
void cmdFind(script::CommandCall& c) {
  TFindForm* f = form(c);
  if (!f) return;
  f->setScope(c.param(1));
  f->prepare();
  f->show();
  f->raise();
}

// FindFirst text scope: a search from the start without showing the window.
void cmdFindFirst(script::CommandCall& c) {
  TFindForm* f = form(c);
  if (!f) return;
  f->setScope(c.param(2));
  f->setText(platform::fromCodePage(c.param(1)));
  f->searchFromStart();
}

// FindNext: the last search goes on.
void cmdFindNext(script::CommandCall& c) {
  if (TFindForm* f = formOf(c.context<objects::TFVPageList>())) f->searchOn();
}

constexpr script::cmd::NamedHandler kHandlers[] = {
    {"Find", script::cmd::guarded<cmdFind>},
    {"FindFirst", script::cmd::guarded<cmdFindFirst>},
    {"FindNext", script::cmd::guarded<cmdFindNext>},
};

}  // namespace

void bindFindCommands(script::ScriptRuntime& rt, objects::TFVPageList* pages) {
  script::cmd::bindNamed(rt, kHandlers, pages);
}

void closeFindWindow(const objects::TFVPageList* pages) { delete formOf(pages); }

QWidget* findWindow(const objects::TFVPageList* pages) { return formOf(pages); }

}  // namespace rivaze::windows

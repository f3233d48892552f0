// Linked articles: chains of frames through which the text of one file flows. The first frame
// holds the whole file in its source document and pours it through the frames; every frame
// off screen keeps its share as rich text in Txt. Reflows work on documents of their own, so
// the messages processed while one runs cannot free a document it is using.
#include "objects/files.h"
#include "objects/pagelist.h"
#include "objects/text_support.h"
#include "objects/types.h"

#include "platform/codepage.h"
#include "richtext/caret_text.h"
#include "richtext/document.h"
#include "richtext/flow.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"
#include "script/events.h"
#include "script/runtime.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTextDocument>
#include <QTextOption>

#include <unordered_map>

namespace rivaze::objects {

namespace {

// The reflow request a frame posts to the first frame of its chain.
constexpr int kReflowMessage = 1235;
// The request to show the frame a jump found (carries the frame's name).
constexpr int kShowFrameMessage = 1237;

// The event type of a message, registered once so no other part of the program takes it.
QEvent::Type eventType(int message) {
  static const auto reflow = static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + kReflowMessage));
  static const auto showFrame = static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + kShowFrameMessage));
  return message == kReflowMessage ? reflow : showFrame;
}

// A posted request to show the frame of that name.
class ShowFrameEvent : public QEvent {
 public:
  explicit ShowFrameEvent(std::string name) : QEvent(eventType(kShowFrameMessage)), frame(std::move(name)) {}
  std::string frame;
};

std::function<std::unique_ptr<ChainProgress>(int)> gProgressMaker;
// Set while the chains are built: the publication has not started yet, and processing the
// messages waiting then would run its start ahead of time.
bool gBuildingChains = false;

// Frames never hold more than this many others: a longer walk along the links is a loop.
constexpr int kMaxFrames = 100000;

// Wraps at the frame's width, as every frame does.
void wrapLines(QTextDocument& doc) {
  QTextOption option = doc.defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc.setDefaultTextOption(option);
}

// A document filled from a frame's Txt (rich text, or plain text when it is not RTF).
std::unique_ptr<QTextDocument> documentOf(const std::string& txt, const richtext::Defaults& d) {
  auto doc = std::make_unique<QTextDocument>();
  richtext::loadText(*doc, txt, d);
  wrapLines(*doc);
  return doc;
}

// Every linked article under the objects, in owner order and depth first.
void collectFrames(const QList<TFolvaneObj*>& objects, std::vector<TFolvaneLinkedArticle*>& out) {
  for (TFolvaneObj* o : objects) {
    if (auto* f = qobject_cast<TFolvaneLinkedArticle*>(o)) out.push_back(f);
    collectFrames(o->childObjects(), out);
  }
}

// Whether a record or one under it is a linked article.
bool holdsLinkedArticle(const std::vector<std::unique_ptr<ObjectRecord>>& records) {
  for (const auto& r : records)
    if (r->type() == otLinkedArticle || holdsLinkedArticle(r->children())) return true;
  return false;
}

}  // namespace

void setChainProgressMaker(std::function<std::unique_ptr<ChainProgress>(int)> maker) { gProgressMaker = std::move(maker); }

TFolvaneLinkedArticle::TFolvaneLinkedArticle(QWidget* parent) : TBaseArticle(otLinkedArticle, parent) {}

TFolvaneLinkedArticle::~TFolvaneLinkedArticle() = default;

TFolvaneLinkedArticle* TFolvaneLinkedArticle::firstFrame() {
  TFolvaneLinkedArticle* f = this;
  for (int n = 0; f->prev_ && n < kMaxFrames; ++n) f = f->prev_;
  return f;
}

void TFolvaneLinkedArticle::linkAfter(TFolvaneLinkedArticle* last) {
  prev_ = last;
  if (last) last->next_ = this;
  next_ = nullptr;
}

// A chain's fields may lie in any frame or in the shared text: every frame counts as watching.
bool TFolvaneLinkedArticle::watchesVariable(std::string_view) const { return true; }

// The viewer lives while the page is shown; between, the share lives in Txt.
void TFolvaneLinkedArticle::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  switch (n.message) {
    case FVM_PAGEENTER: openFrame(); break;
    case FVM_PAGEEXIT: closeFrame(); break;
    case FVM_VARCHANGED: variableChanged(n.text1); break;
    default: break;
  }
}

void TFolvaneLinkedArticle::openFrame() {
  if (doc_) return;
  doc_ = documentOf(txt_, defaultsOf(objectFont(), fontColor_));
  layoutViewer();
  scrollTo(0);
  update();
}

void TFolvaneLinkedArticle::closeFrame() {
  if (!doc_) return;
  txt_ = richtext::writeRtf(*doc_);
  dropViewer();
}

void TFolvaneLinkedArticle::SetTextFile(std::string_view name) {
  watchesMayHaveChanged();
  if (name == TextFile) return;
  if (!Linked) {
    TextFile.assign(name);
    return;
  }
  // Every frame of the chain takes the file, emptied, and the chain loads it.
  TFolvaneLinkedArticle* first = firstFrame();
  int n = 0;
  for (TFolvaneLinkedArticle* f = first; f && n < kMaxFrames; f = f->next_, ++n) {
    f->TextFile.assign(name);
    f->txt_.clear();
    if (f->doc_) {
      richtext::prepareDocument(*f->doc_, defaultsOf(f->objectFont(), f->FontColor()));
      f->update();
    }
  }
  first->LoadText(true);
}

void TFolvaneLinkedArticle::LoadText(bool reload) { firstFrame()->reflow(reload); }

void TFolvaneLinkedArticle::overrideChainFont() {
  TFolvaneLinkedArticle* first = firstFrame();
  int n = 0;
  for (TFolvaneLinkedArticle* f = first; f && n < kMaxFrames; f = f->next_, ++n) {
    if (f != first) {
      f->SetObjectFont(first->objectFont());
      f->SetFontColor(first->FontColor());
    }
    f->OverrideFont = true;
  }
  first->LoadText(true);
}

void TFolvaneLinkedArticle::requestReflow() {
  TFolvaneLinkedArticle* first = firstFrame();
  ++first->pending_;
  QCoreApplication::postEvent(first, new QEvent(eventType(kReflowMessage)));
}

bool TFolvaneLinkedArticle::event(QEvent* e) {
  if (e->type() == eventType(kReflowMessage)) {
    // Only the last request of a burst reflows.
    if (pending_ > 0 && --pending_ == 0) reflow(std::exchange(againReload_, false));
    return true;
  }
  if (e->type() == eventType(kShowFrameMessage)) {
    // The link shows an object of the publication whose pages made this frame.
    TFolvaneBackground* surface = page();
    TFVPageList* pages = surface ? surface->pageList() : nullptr;
    if (pages && pages->showObject) pages->showObject(static_cast<ShowFrameEvent*>(e)->frame);
    return true;
  }
  return TBaseArticle::event(e);
}

// Pouring the first frame's source through the chain: frames are held by guarded pointers
// and looked at again after every pause, since messages processed there may free them.
struct ChainPouring {
  TFolvaneLinkedArticle& first;
  std::vector<QPointer<TFolvaneLinkedArticle>> frames;
  std::unique_ptr<ChainProgress> progress;

  // Loads the file into the source document when it is missing, stale or a reload is asked
  // for; evaluates the fields. False when the file does not exist.
  bool prepareSource(bool reload) {
    TFolvaneLinkedArticle& f = first;
    const std::string name = resolveFileName(f.TextFile);
    if (name.empty()) return false;
    if (!f.source_ || reload || name != f.sourceName_) {
      QByteArray data;
      if (!readObjectFile(name, data)) return false;
      const richtext::Defaults d = defaultsOf(f.objectFont(), f.FontColor());
      auto doc = std::make_unique<QTextDocument>();
      richtext::prepareDocument(*doc, d);
      std::string_view bytes(data.constData(), static_cast<std::size_t>(data.size()));
      if (richtext::isCaretTextName(name)) richtext::readRtf(*doc, richtext::caretTextToRtf(bytes, true), d);
      else richtext::loadText(*doc, bytes, d);
      wrapLines(*doc);
      richtext::makeVariableFields(*doc);
      f.source_ = std::move(doc);
      f.sourceName_ = name;
    }
    richtext::evaluateFields(*f.source_, fieldValue);
    if (f.OverrideFont) richtext::applyFont(*f.source_, f.objectFont(), false);
    f.fieldState_ = richtext::firstField(*f.source_, {}) ? 0 : 1;
    return true;
  }

  // Pours the source through the frames still there; false when the first frame went.
  bool pour() {
    QPointer<TFolvaneLinkedArticle> self(&first);
    richtext::Pouring how;
    how.frames = static_cast<int>(frames.size());
    how.areaOf = [this](int i) -> QSizeF {
      TFolvaneLinkedArticle* f = frames[static_cast<std::size_t>(i)];
      if (!f) return {};
      f->pouredArea_ = f->textArea().size();
      return f->pouredArea_;
    };
    how.take = [this](int i, const QTextDocument& source, int from, int to) {
      if (TFolvaneLinkedArticle* f = frames[static_cast<std::size_t>(i)]) f->takeShare(source, from, to);
    };
    how.overflowed = [this, self](int) {
      if (progress) progress->step();
      if (!gBuildingChains) QCoreApplication::processEvents();
      return !self.isNull();
    };
    richtext::pour(*first.source_, how);
    return !self.isNull();
  }
};

void TFolvaneLinkedArticle::reflow(bool reload) {
  TFolvaneLinkedArticle* first = firstFrame();
  if (first != this) return first->reflow(reload);
  if (reflowing_) {
    // Asked again while pouring (from a message processed at an overflow): once more after.
    again_ = true;
    againReload_ = againReload_ || reload;
    return;
  }
  reflowing_ = true;
  ++reflows_;
  fieldState_ = 2;
  ChainPouring p{*this, {}, nullptr};
  for (TFolvaneLinkedArticle* f = this; f && p.frames.size() < kMaxFrames; f = f->next_) p.frames.emplace_back(f);
  for (TFolvaneLinkedArticle* f : p.frames) {
    f->txt_.clear();
    if (!f->doc_) continue;
    richtext::prepareDocument(*f->doc_, defaultsOf(f->objectFont(), f->FontColor()));
    f->update();
  }
  if (p.frames.size() > 1 && gProgressMaker) p.progress = gProgressMaker(static_cast<int>(p.frames.size()));
  const bool loaded = p.prepareSource(reload);
  if (loaded && !p.pour()) return;  // this frame went while messages were processed
  for (TFolvaneLinkedArticle* f : p.frames)
    if (f && f->doc_) f->scrollTo(0);
  p.progress.reset();
  reflowing_ = false;
  if (again_) {
    again_ = false;
    requestReflow();
  }
}

void TFolvaneLinkedArticle::takeShare(const QTextDocument& source, int from, int to) {
  if (doc_) {
    richtext::copyRange(source, from, to, *doc_);
    layoutViewer();
    scrollTo(0);
    update();
    return;
  }
  QTextDocument share;
  richtext::copyRange(source, from, to, share);
  txt_ = richtext::writeRtf(share);
}

std::string TFolvaneLinkedArticle::frameText() {
  if (doc_) return richtext::plainText(*doc_);
  if (txt_.empty()) return {};
  return richtext::plainText(*documentOf(txt_, defaultsOf(objectFont(), fontColor_)));
}

// A field keeping its length changes in place in this frame; anything else reflows.
void TFolvaneLinkedArticle::variableChanged(std::string_view reference) {
  if (TextFile.find('[') != std::string::npos && platform::toUpper(TextFile).find(reference) != std::string::npos) {
    if (Linked) {
      firstFrame()->againReload_ = true;
      requestReflow();
    }
    return;
  }
  TFolvaneLinkedArticle* first = firstFrame();
  if (first->fieldState_ != 0) return;
  std::unique_ptr<QTextDocument> temp;
  QTextDocument* doc = doc_.get();
  if (!doc) {
    if (txt_.empty()) return;
    temp = documentOf(txt_, defaultsOf(objectFont(), fontColor_));
    doc = temp.get();
  }
  const std::optional<richtext::FieldText> field = richtext::firstField(*doc, reference);
  if (!field) return;
  if (platform::fromCodePage(fieldValue(field->name)).size() != platform::fromCodePage(field->text).size()) {
    requestReflow();
    return;
  }
  // The source needs no change: every reflow evaluates all its fields before pouring, and
  // changing a large hidden document costs a pass over its whole layout.
  richtext::evaluateFields(*doc, fieldValue, reference);
  if (temp) txt_ = richtext::writeRtf(*temp);
  else update();
}

bool TFolvaneLinkedArticle::JumpTo(std::string_view bookmark) {
  int n = 0;
  for (TFolvaneLinkedArticle* f = firstFrame(); f && n < kMaxFrames; f = f->next_, ++n) {
    std::unique_ptr<QTextDocument> temp;
    QTextDocument* doc = f->doc_.get();
    if (!doc) {
      if (f->txt_.empty()) continue;
      temp = documentOf(f->txt_, defaultsOf(f->objectFont(), f->FontColor()));
      doc = temp.get();
    }
    if (richtext::findBookmark(*doc, bookmark) < 0) continue;
    QCoreApplication::postEvent(this, new ShowFrameEvent(f->Name()));
    // The frame's page is shown before the script's next line, as posted actions are.
    script::ScriptRuntime::global().runState().eventPosted();
    return true;
  }
  return false;
}

void TFolvaneLinkedArticle::areaChanged() {
  if (!Linked || pouredArea_.isEmpty() || textArea().size() == pouredArea_) return;
  requestReflow();
}

void TFolvaneLinkedArticle::resizeEvent(QResizeEvent* e) {
  TBaseArticle::resizeEvent(e);
  areaChanged();
}

void TFolvaneLinkedArticle::LineChanged() {
  layoutViewer();
  update();
  areaChanged();
}

int buildArticleChains(TFVPageList& pages) {
  std::vector<TFolvaneLinkedArticle*> frames;
  for (int i = 0; i <= pages.count(); ++i) {
    TFVPage* p = pages.page(i);
    if (!p || !holdsLinkedArticle(p->objects)) continue;
    if (TFolvaneBackground* s = pages.surface(i)) collectFrames(s->objects(), frames);
  }
  if (frames.empty()) return 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::unordered_map<std::string, TFolvaneLinkedArticle*, platform::NoCaseHash, platform::NoCaseEqual> last;
  std::vector<TFolvaneLinkedArticle*> firsts;
  for (TFolvaneLinkedArticle* f : frames) {
    if (f->TextFile.empty() || f->Linked) continue;
    f->Linked = true;
    auto [it, added] = last.try_emplace(f->TextFile, f);
    if (added) {
      f->linkAfter(nullptr);
      firsts.push_back(f);
    } else {
      f->linkAfter(it->second);
      it->second = f;
    }
  }
  gBuildingChains = true;
  for (TFolvaneLinkedArticle* f : firsts)
    if (f->Txt().empty()) f->reflow(true);
  gBuildingChains = false;
  QApplication::restoreOverrideCursor();
  return static_cast<int>(firsts.size());
}

}  // namespace rivaze::objects

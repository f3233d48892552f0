// The progress window: laid out from the dialog font, stays on top without title-bar buttons,
// centred on the screen; Cancel, Esc and the window's close command all ask to cancel.
#include "windows/mail_progress_form.h"

#include "platform/dialogs.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "platform/codepage.h"
#include "services/internet_ui.h"
#include "windows/dialog_look.h"
#include "windows/input_form.h"
#include "windows/query_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <memory>

namespace rivaze::windows {

namespace {

// The bar's minimum width; the progress client area is at least 324 px wide.
constexpr int kDesignedBarWidth = 300;
constexpr int kBarHeight = 17;

// Whether the window should answer "stop": its scripts are being stopped, or the
// application is shutting down.
bool shuttingDown(const std::function<bool()>& stopping) {
  // closingDown() is checked first. A null stopping counts as "not stopping" and is never called.
  return QCoreApplication::closingDown() || (stopping && stopping());
}

}  // namespace

ProgressLayout layoutProgress(const QFontMetrics& fm, const QString& lines, const QString& cancelCaption) {
  ProgressLayout l;
  const QSize text = lines.isEmpty() ? QSize(0, fm.height()) : fm.size(Qt::TextExpandTabs | Qt::TextShowMnemonic, lines);
  l.prompt = QRect(QPoint(12, 12), text);
  const int clientWidth = std::max(kDesignedBarWidth + 24, text.width() + 24);
  // QRect::bottom() is top + height − 1, so bottom() + 1 is the first row below the prompt; the
  // bar starts 8 px after that.
  l.bar = QRect(12, l.prompt.bottom() + 1 + 8, clientWidth - 24, kBarHeight);
  const int bw = fm.horizontalAdvance(cancelCaption) + 16;
  const int bh = std::max(25, fm.boundingRect(QStringLiteral("M")).height() + 4);
  // Cancel is centred horizontally. Example: a 324 px client and a 60 px button give x = 132.
  l.cancel = QRect((clientWidth - bw) / 2, l.bar.bottom() + 1 + 12, bw, bh);
  l.client = QSize(clientWidth, l.cancel.bottom() + 1 + 12);
  return l;
}

QString byteCountText(long long bytes) {
  // The digits are taken from the absolute value and the sign is put back afterwards. Example:
  // −1234567 → "1234567" → "1234,567" → "1,234,567" → "-1,234,567 bytes".
  QString digits = QString::number(bytes < 0 ? -bytes : bytes);
  // Commas go in from right to left, so each insertion leaves the lower indices still to be
  // visited unchanged.
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return (bytes < 0 ? QStringLiteral("-") : QString()) + digits + QStringLiteral(" bytes");
}

TMailProgressForm::TMailProgressForm(const QString& title, const QString& message, const QString& cancelCaption,
                                     bool showBar, int maximum)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(title);
  const DialogLook& look = dialogLook();
  setFont(dialogFont(look));
  const QString lines = messageLines(message);
  QFont promptFont = font();
  // The prompt is bold only under a dialog font of that name (any letter case). The layout is
  // measured with the same font, so the bold width is counted.
  if (look.fontName.compare(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive) == 0) promptFont.setBold(true);
  layout_ = layoutProgress(QFontMetrics(promptFont), lines, cancelCaption);

  prompt_ = new QLabel(this);
  prompt_->setObjectName(QStringLiteral("Prompt"));
  prompt_->setTextFormat(Qt::PlainText);  // accelerator characters shown as they are
  prompt_->setFont(promptFont);
  prompt_->setText(lines);
  prompt_->setGeometry(layout_.prompt);
  byteCount_ = new QLabel(this);
  byteCount_->setObjectName(QStringLiteral("ByteCount"));
  // The byte count shares the bar's rectangle; update() shows one or the other.
  byteCount_->setGeometry(layout_.bar);
  byteCount_->hide();
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("ProgressBar"));
  // The maximum is at least 1, so a maximum of 0 or below gives the range 0–1 rather than an empty
  // one.
  bar_->setRange(0, std::max(1, maximum));
  bar_->setValue(0);
  bar_->setGeometry(layout_.bar);
  bar_->setVisible(showBar);
  cancel_ = new QPushButton(cancelCaption, this);
  cancel_->setObjectName(QStringLiteral("CancelBtn"));
  cancel_->setGeometry(layout_.cancel);
  // Cancel only sets the flag. The window stays up until its owner closes it, after the next
  // update() has answered false.
  connect(cancel_, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  setFixedSize(layout_.client);
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect area = s->availableGeometry();
    // Centred on the primary screen's available area. With no screen the window keeps its default
    // position.
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

TMailProgressForm::~TMailProgressForm() = default;

bool TMailProgressForm::update(long long value, bool bytes) {
  if (bytes) {
    bar_->hide();
    byteCount_->setText(byteCountText(value));
    byteCount_->show();
  } else {
    byteCount_->hide();
    bar_->show();
    // The value is clamped in 64-bit before narrowing, so a huge value cannot wrap. With maximum
    // 100, 250 shows as 100 and −5 as 0.
    bar_->setValue(static_cast<int>(std::clamp<long long>(value, 0, bar_->maximum())));
  }
  return !cancelled_ && !shuttingDown(stopping);
}

void TMailProgressForm::CancelBtnClick() { cancelled_ = true; }

void TMailProgressForm::closeEvent(QCloseEvent* e) {
  // Only a close the adapter started (closing_ set) goes through. Any other close request becomes
  // a cancel and the window stays open.
  if (closing_) return e->accept();
  cancelled_ = true;
  e->ignore();
}

// The base reject() is not called, so Esc marks the window cancelled without hiding it.
void TMailProgressForm::reject() { cancelled_ = true; }

// The progress window a publication's internet commands show: one at a time.
struct ProgressSlot {
  // A QPointer turns null once the form is deleted, which frees the slot even if close() never
  // ran.
  QPointer<TMailProgressForm> shown;
  std::function<bool()> stopping;
};

// The progress window as the internet commands see it: one form, shown unless another of the
// same publication is.
class ProgressWindowAdapter : public services::TransferProgress {
 public:
  explicit ProgressWindowAdapter(std::shared_ptr<ProgressSlot> slot) : slot_(std::move(slot)) {}
  ~ProgressWindowAdapter() override { close(); }
  void show(const QString& title, const QString& message, const QString& cancelCaption, bool showBar,
            int maximum) override {
    // A second show while this adapter, or any adapter sharing the slot, has a window does
    // nothing, and does not even print the notice.
    if (form_ || slot_->shown) return;
    platform::printDialogNotice(title, messageLines(message));
    // Without a QApplication no form is made; update() then answers only from the stop state.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    form_ = new TMailProgressForm(title, message, cancelCaption, showBar, maximum);
    form_->stopping = slot_->stopping;
    // The form deletes itself once closed, and form_ becomes null through the QPointer.
    form_->setAttribute(Qt::WA_DeleteOnClose);
    slot_->shown = form_;
    form_->show();
  }
  bool update(long long value, bool bytes) override {
    // With no form there is nothing to cancel, so transfers continue unless the scripts are
    // stopping or the application is ending.
    if (!form_) return !shuttingDown(slot_->stopping);
    return form_->update(value, bytes);
  }
  bool cancelled() const override { return form_ && form_->cancelled(); }
  void close() override {
    if (!form_) return;
    // The slot is cleared only when it holds this adapter's own form.
    if (slot_->shown == form_) slot_->shown = nullptr;
    // closing_ must be set before close(), or closeEvent would treat the close as a cancel and
    // ignore it.
    form_->closing_ = true;
    form_->close();
    form_ = nullptr;
  }

 private:
  std::shared_ptr<ProgressSlot> slot_;
  QPointer<TMailProgressForm> form_;
};

TMailProgressForm* shownProgressForm() {
  TMailProgressForm* shown = nullptr;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = dynamic_cast<TMailProgressForm*>(w); f && f->isVisible()) shown = f;
  return shown;
}

void useInternetWindows(services::InternetState& state, script::ScriptRuntime& rt) {
  auto slot = std::make_shared<ProgressSlot>();
  // A window still up once its runtime has gone answers "stop".
  slot->stopping = [&rt, alive = rt.lifetime()] { return alive.expired() || rt.runState().aborted(); };
  services::InternetUi ui;
  // Every adapter shares this one slot, which limits the publication to one progress window.
  ui.makeProgress = [slot] { return std::make_unique<ProgressWindowAdapter>(slot); };
  ui.askText = [](const QString& title, const QString& prompt, QString& text) {
    text = inputDialog(title, prompt, text, platform::fromCodePage(script::uiString(script::UiString::Ok)),
                       platform::fromCodePage(script::uiString(script::UiString::Cancel)));
    // text is overwritten even on Cancel, where it becomes empty. Empty or blank answers give
    // false.
    return !text.trimmed().isEmpty();
  };
  state.ui = std::move(ui);
}

}  // namespace rivaze::windows

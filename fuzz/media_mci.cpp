// Fuzzes the MCI string interpreter: each input is a series of command lines sent in order to
// one interpreter over in-memory devices (every element names one existing file). Answers must
// stay within the return buffer and errors must be MCI numbers.
#include "media/mci/errors.h"
#include "media/mci/interpreter.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

using namespace rivaze::media;

namespace {

// A device that plays instantly: any play ends at once.
class InstantDevice : public MediaDevice {
 public:
  bool open(const std::string&, int&) override { return true; }
  long long lengthMs() const override { return 1000; }
  long long positionMs() const override { return pos_; }
  PlayState state() const override { return state_; }
  bool hasVideo() const override { return false; }
  void play(long long end) override {
    pos_ = end < 0 ? 1000 : end;
    state_ = PlayState::Stopped;
    if (finished) finished(true);
  }
  void pause() override { state_ = PlayState::Paused; }
  void stop() override { state_ = PlayState::Stopped; }
  void seek(long long ms) override { pos_ = ms; }
  void setMuted(bool) override {}

 private:
  long long pos_ = 0;
  PlayState state_ = PlayState::Stopped;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = [] {
    const QString path = QDir::temp().filePath(QStringLiteral("rivaze-fuzz-mci.wav"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path.toStdString();
  }();
  mci::Interpreter interp([](DeviceType) { return std::make_unique<InstantDevice>(); });
  interp.setPathMapper([](const std::string&) { return file; });
  interp.setWaiter([](const std::function<bool()>& done, int) { return done(); });
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    const mci::Reply r = interp.send(line);
    if (r.response.size() >= mci::kReturnBufferSize) std::abort();
    if (r.code != 0 && (r.code < 257 || r.code > 350)) std::abort();
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return 0;
}

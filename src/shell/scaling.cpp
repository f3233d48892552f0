// Choosing the zoom before the application starts, through Qt's device-pixel-ratio scaling.
#include "shell/scaling.h"

#include "publication/container.h"
#include "shell/zoom.h"
#include "platform/x11_windows.h"

#include <QByteArray>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace rivaze::shell {

namespace {

// The integer value of a "KEY=" line of a publication text's header, if present.
std::optional<int> headerInt(std::string_view text, std::string_view key) {
  const std::optional<std::string_view> value = headerValue(text, key);
  int v = 0;
  // from_chars stops at the first non-digit, so "800px" gives 800, while a leading blank gives
  // nothing and the caller's default applies.
  if (value && std::from_chars(value->data(), value->data() + value->size(), v).ec == std::errc()) return v;
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> headerValue(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Lines split on '\n'; the trailing '\r' and spaces are trimmed below.
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    // The header ends at the first page line, matched only in these two spellings, so keys after
    // it are never found.
    if (line.size() >= 8 && (line.substr(0, 8) == "NewPage=" || line.substr(0, 8) == "NEWPAGE=")) break;
    // The line must be longer than the key, so a bare "KEY=" with an empty value is skipped.
    if (line.size() <= key.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i)
      same = std::toupper(static_cast<unsigned char>(line[i])) == static_cast<unsigned char>(key[i]);
    if (same) return line.substr(key.size());
  }
  return std::nullopt;
}

QString containerOf(int argc, char** argv) {
  // i + 1 < argc guarantees a following argument; only the spellings "/R", "-R" and "/r" are
  // matched.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "/R") == 0 || std::strcmp(argv[i], "-R") == 0 || std::strcmp(argv[i], "/r") == 0)
      return QString::fromLocal8Bit(argv[i + 1]);
  if (argc == 2 && QFileInfo(QString::fromLocal8Bit(argv[1])).isFile()) return QString::fromLocal8Bit(argv[1]);
  // Otherwise the running executable's own path, resolved through /proc/self/exe.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

std::optional<double> parseScale(std::string_view text) {
  // 0 is the "fit" signal; a number can never return 0, because the range starts at 1.
  if (text == "fit" || text == "FIT" || text == "Fit") return 0.0;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be the number, so "2x" and "" are refused.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  // A factor is accepted only when it times 4 is whole: 1.25 gives 5 and passes, 1.3 gives 5.2 and
  // fails; NaN fails the range test.
  if (!(v >= 1 && v <= 4) || std::fmod(v * 4, 1.0) != 0) return std::nullopt;
  return v;
}

namespace {
// Per process: the scale is the application's, chosen once at start.
bool gScaleRequested = false;
}  // namespace

bool scaleRequested() { return gScaleRequested; }

double takeScaleRequest(int& argc, char** argv) {
  std::optional<double> asked;
  int out = 1;
  // The arguments are compacted in place, and out counts those kept, starting after argv[0].
  for (int i = 1; i < argc; ++i) {
    // The last option wins, even an invalid one that replaces an earlier valid value; a trailing
    // "--scale" with no value stays as an ordinary argument.
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      asked = parseScale(argv[++i]);
      continue;
    }
    if (std::strncmp(argv[i], "--scale=", 8) == 0) {
      asked = parseScale(argv[i] + 8);
      continue;
    }
    argv[out++] = argv[i];
  }
  argc = out;
  // argc never grows, so this slot exists and the list stays null-terminated as main's argv is.
  argv[argc] = nullptr;
  // FOLVANE_SCALE is consulted whenever no option gave a valid value.
  if (!asked) {
    const QByteArray env = qgetenv("FOLVANE_SCALE");
    if (!env.isEmpty()) asked = parseScale(std::string_view(env.constData(), std::size_t(env.size())));
  }
  gScaleRequested = asked.has_value();
  return asked.value_or(1.0);
}

double fitScale(QSize area, QSize screen) {
  if (area.isEmpty() || screen.isEmpty()) return 1.0;
  // Example: area 640x480 on 1920x1080 gives min(3.0, 2.25) = 2.25; the floor of 1 keeps a small
  // screen from shrinking the area.
  return std::max(1.0, std::min(double(screen.width()) / area.width(), double(screen.height()) / area.height()));
}

bool readAreaFacts(const QString& containerPath, QSize& area, int& windowStyle) {
  Container c;
  if (c.open(containerPath) != kResultOk) return false;
  QByteArray text;
  if (c.readEntry(kPublicationName, text) != kResultOk) return false;
  const std::string_view t(text.constData(), std::size_t(text.size()));
  // Missing or unparsable lines fall back to 640x480 and style 0.
  area = QSize(headerInt(t, "SCREENWIDTH=").value_or(640), headerInt(t, "SCREENHEIGHT=").value_or(480));
  windowStyle = headerInt(t, "WINDOWSTYLE=").value_or(0);
  return true;
}

double prepareScale(int& argc, char** argv) {
  double f = takeScaleRequest(argc, argv);
  // Qt applies this factor itself; the start zoom records it only when it parses as positive, and
  // 1 is returned because this code applies nothing.
  if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {  // the user's own choice
    bool ok = false;
    const double own = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    setChosenStartZoom(ok && own > 0 ? std::optional<double>(own) : std::nullopt);
    gScaleRequested = true;
    return 1.0;
  }
  if (f == 0) {
    // "fit": full-screen styles fill the screen; a window keeps its size.
    QSize area;
    int style = 0, w = 0, h = 0;
    // Only styles 1 and 3 fill the screen; any failure, or any other style, gives 1.0.
    f = readAreaFacts(containerOf(argc, argv), area, style) && (style == 1 || style == 3) &&
                platform::x11::screenSize(w, h)
            ? fitScale(area, QSize(w, h))
            : 1.0;
  }
  if (scaleRequested()) setChosenStartZoom(f);
  if (f == 1.0) return 1.0;
  // This must run before the application object exists, since Qt reads the variable at start;
  // PassThrough keeps fractional factors such as 2.25 unrounded.
  qputenv("QT_SCALE_FACTOR", QByteArray::number(f, 'g', 6));
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  return f;
}

}  // namespace rivaze::shell

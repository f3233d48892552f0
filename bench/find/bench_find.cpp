// FindFirst over 2,000 pages, one text object each, the only match on the last page, against a
// plain case-folded scan of the same texts, once with plain texts and once with RTF. The first
// search makes the pages' surfaces; later ones find them made: both are printed.
#include "platform/codepage.h"
#include "script/runtime.h"
#include "objects/image_cache.h"
#include "shell/publication.h"
#include "shell/pageview.h"
#include "windows/search.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace rivaze;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPages = 2000;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Middle value of a list of times.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The text of page i: the same sentence with its number, the needle only on the last page.
std::string pageText(int i) {
  std::string t = "P\xe1gina " + std::to_string(i) +
                  ": una frase corriente de la publicaci\xf3n, con palabras que se repiten en cada p\xe1gina "
                  "y ninguna que se busque.";
  if (i == kPages) t += " Aqu\xed est\xe1 la Aguja escondida.";
  return t;
}

// The publication: one text object a page, its text plain or the same in RTF.
std::string publication(bool rtf) {
  std::string t = "Title=Bench\r\nScreenWidth=800\r\nScreenHeight=600\r\nShowErrors=No\r\n";
  for (int i = 1; i <= kPages; ++i)
    t += "NewPage=P" + std::to_string(i) + "\r\nObjectType=8\r\nName=T" + std::to_string(i) +
         "\r\nX=10\r\nY=10\r\nW=600\r\nH=80\r\nText=" + (rtf ? "{\\rtf1\\ansi " + pageText(i) + "}" : pageText(i)) +
         "\r\n";
  return t;
}

// The peer: each page's text case-folded and scanned for the case-folded needle.
int plainScan(const std::vector<QString>& texts, const QString& needle) {
  const QString n = needle.toCaseFolded();
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (texts[i].toCaseFolded().contains(n)) return int(i) + 1;
  return 0;
}

// FindFirst against the scan over pages whose texts are plain or RTF.
void measure(bool rtf) {
  objects::ImageCache images;
  script::ScriptRuntime rt;
  script::bindAllFamilies(rt);
  objects::ObjectContext objects{rt, images};
  shell::Publication pub;
  pub.pages.setContext(&objects);
  shell::loadPublicationText(pub, publication(rtf));
  QWidget window;
  auto* view = new shell::PageView(pub.pages, &window);
  view->setGeometry(0, 0, 800, 600);
  window.resize(800, 600);
  view->changeTo(1);
  window.show();
  QApplication::processEvents();
  std::vector<QString> texts;
  for (int i = 1; i <= kPages; ++i) texts.push_back(platform::fromCodePage(pageText(i)));
  const QString needle = QStringLiteral("aguja");

  std::vector<double> ours, peer;
  double first = 0;
  int foundOn = 0, peerFoundOn = 0;
  for (int round = 0; round < 7; ++round) {
    windows::PublicationSearch search(pub.pages, rt);
    windows::SearchHit hit;
    std::string missing;
    auto t0 = Clock::now();
    const bool found = search.next(needle, "ALL", hit, missing);
    const double ms = msSince(t0);
    foundOn = found ? hit.page : 0;
    if (round == 0) first = ms;
    else ours.push_back(ms);
    t0 = Clock::now();
    peerFoundOn = plainScan(texts, needle);
    peer.push_back(msSince(t0));
  }
  const double o = median(ours), p = median(peer);
  std::printf("%s texts: FindFirst over %d pages, the match on page %d (the scan: page %d)\n", rtf ? "RTF" : "plain",
              kPages, foundOn, peerFoundOn);
  std::printf("first search (surfaces made): %8.2f ms, ratio %.1f\n", first, first / p);
  std::printf("FindFirst (median of %zu):     %8.2f ms\n", ours.size(), o);
  std::printf("case-folded scan:              %8.3f ms\n", p);
  std::printf("ratio FindFirst/scan:          %8.1f (goal <= 5)\n", o / p);
  // The line bench/run.sh reads: figure, value, goal.
  std::printf("RESULT find.first_vs_folded_scan %.3f <=5\n", first / p);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  qputenv("FOLVANE_HEADLESS", "1");
  QApplication app(argc, argv);
  measure(false);
  measure(true);
  return 0;
}

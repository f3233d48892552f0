// What the widget tests of the demo share: the demo folder as the container, its publication
// text, and where a text lies in a laid-out document.
#pragma once

#include "objects/image_cache.h"
#include "publication/publication_files.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPoint>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>

namespace rivaze::testing {

// The demo folder as the container: "embedded:\\\name" is the folder's file of that name.
class DemoFiles : public shell::ContainerFiles {
 public:
  bool isEmbedded(std::string_view name) const override { return QFile::exists(path(name)); }
  using ContainerFiles::readEmbedded;
  bool readEmbedded(std::string_view name, QByteArray& data) override {
    QFile f(path(name));
    if (!f.open(QIODevice::ReadOnly)) return false;
    data = f.readAll();
    return true;
  }

 private:
  static QString path(std::string_view name) {
    const std::string_view prefix = shell::kEmbeddedPrefix;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return {};
    return QStringLiteral(RIVAZE_SOURCE_DIR "/examples/demo/") + QString::fromStdString(std::string(name.substr(prefix.size())));
  }
};

// The demo's publication text.
inline std::string demoText() {
  QFile f(QStringLiteral(RIVAZE_SOURCE_DIR "/examples/demo/RUNTIME.PUB"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll().toStdString();
}

// Where the first character of a text lies in the document (a point inside it).
inline QPoint pointInDocument(QTextDocument* doc, const QString& text) {
  const int at = doc->toPlainText().indexOf(text);
  QTextBlock b = doc->findBlock(at);
  QTextLine line = b.layout()->lineForTextPosition(at - b.position());
  const QPointF top = doc->documentLayout()->blockBoundingRect(b).topLeft();
  return QPoint(static_cast<int>(top.x() + line.cursorToX(at - b.position()) + 2),
                static_cast<int>(top.y() + line.y() + line.height() / 2));
}

}  // namespace rivaze::testing

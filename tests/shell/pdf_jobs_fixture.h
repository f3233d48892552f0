// Print jobs of the main-window tests go to PDFs in a folder of the test's own, read back with
// poppler's tools.
#pragma once

#include "windows/printing.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rivaze::shell {

class PdfJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("FOLVANE_PRINT_PDF_DIR", dir.path().toUtf8());
    windows::printState() = windows::PrintState{};
  }
  void TearDown() override { qunsetenv("FOLVANE_PRINT_PDF_DIR"); }
  // The jobs written so far, by name.
  QStringList pdfs() const { return QDir(dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name); }
  // Runs a poppler tool and returns its standard output.
  static QByteArray tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    return p.readAllStandardOutput();
  }
  // The text poppler reads from a PDF of the folder.
  QString pdfText(const QString& name) const {
    return QString::fromUtf8(tool(QStringLiteral("pdftotext"), {dir.filePath(name), QStringLiteral("-")}));
  }
  QTemporaryDir dir;
};

}  // namespace rivaze::shell

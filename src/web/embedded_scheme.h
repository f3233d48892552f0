// The "folvane-ie:" scheme: pages load the publication's embedded files from memory.
#pragma once

#include <QByteArray>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <string>

class QWebEngineProfile;

namespace rivaze::web {

// Reads the embedded file a page asks for by name (the name as the page wrote it, its
// file-name part only); false when no such file is embedded.
using EmbeddedReader = std::function<bool(const std::string& name, QByteArray& data)>;

// Declares the scheme to the web engine; runs before the application object exists.
void registerEmbeddedScheme();

// Serves every request of the scheme from the reader: the file with the type its name or
// bytes suggest, an empty document for names that are not embedded.
class EmbeddedSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  EmbeddedSchemeHandler(EmbeddedReader reader, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  EmbeddedReader reader_;
};

// The content type of a served file.
QByteArray embeddedContentType(const std::string& name, const QByteArray& data);

}  // namespace rivaze::web

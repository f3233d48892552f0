// The "folvane-ie:" scheme: pages load the publication's embedded files from memory.
#pragma once

#include <QByteArray>
#include <QList>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <string>
#include <string_view>

class QWebEngineProfile;

namespace rivaze::web {

// Reads the embedded file a page asks for by name (the name as the page wrote it, its
// file-name part only); false when no such file is embedded.
using EmbeddedReader = std::function<bool(const std::string& name, QByteArray& data)>;

// Declares the scheme to the web engine; runs before the application object exists.
void registerEmbeddedScheme();

// Declares one scheme of script links (before the engine starts).
void registerScriptLinkScheme(const QByteArray& name);
// Declares the scheme of script links a publication's title makes ("MyPub:" for "My Pub"),
// so that pages' scripts setting such an address reach the navigation check as they do when
// the link is clicked. Runs before the engine starts (it is too late after, and then nothing
// is declared); false when the prefix names no scheme an address can carry.
bool registerTitleLinkScheme(std::string_view titlePrefix);
// The schemes of script links declared so far ("folvane" and the titles').
QList<QByteArray> scriptLinkSchemes();
// The web engine has started (its first profile is made): no scheme can be declared after.
void noteWebEngineStarted();

// Answers every request of a script-link scheme with a refusal: script links run from the
// navigation check and never load, not even as a picture's or a frame's source.
class ScriptLinkSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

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

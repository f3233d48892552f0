// Where a host path really leads once its symbolic links are followed: what a confined run
// checks before it lets a publication name a path, so that a link in the publication's folder
// leads nowhere else.
#include "platform/confined.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace rivaze::platform {
namespace {

TEST(ConfinedPaths, LinksAreFollowedAsTheKernelFollowsThem) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString r = QDir(tmp.path()).canonicalPath();
  ASSERT_TRUE(QDir().mkpath(r + "/pub/sub"));
  ASSERT_TRUE(QDir().mkpath(r + "/home/.ssh"));
  struct Link {
    const char* at;
    QString target;
  };
  const Link links[] = {
      {"/pub/home", r + "/home"},          // absolute, to a folder outside
      {"/pub/up", "../home/.ssh"},         // relative, climbing out
      {"/pub/sub/back", ".."},             // relative, to its own folder's parent
      {"/pub/dangling", r + "/home/.new"},  // a last link that points nowhere yet
      {"/pub/chain", "home"},              // a link to a link
      {"/pub/loop1", "loop2"},
      {"/pub/loop2", "loop1"},
      {"/pub/shm", "/dev/shm"},
  };
  for (const Link& l : links) ASSERT_TRUE(QFile::link(l.target, r + l.at)) << l.at;
  struct Case {
    QString path;
    QString leadsTo;  // empty: no answer
  };
  const Case cases[] = {
      {r + "/pub/sub/file.txt", r + "/pub/sub/file.txt"},  // no link, a file not made yet
      {r + "/pub/home/.bashrc", r + "/home/.bashrc"},
      {r + "/pub/up/id_rsa", r + "/home/.ssh/id_rsa"},
      {r + "/pub/sub/back/home/x", r + "/home/x"},  // ".." of a link's target is taken after the link
      {r + "/pub/dangling", r + "/home/.new"},
      {r + "/pub/chain/.ssh", r + "/home/.ssh"},
      {r + "/pub/shm/segment", "/dev/shm/segment"},
      {r + "/pub/./sub/../home", r + "/home"},  // a path as written is cleaned first
      {r + "/pub/loop1/x", ""},
      {"pub/home", ""},  // relative: no answer
  };
  for (const Case& c : cases) EXPECT_EQ(followLinks(c.path), c.leadsTo) << c.path.toStdString();
}

TEST(ConfinedPaths, AFolderHoldsItselfAndWhatLiesBeneath) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  const Case cases[] = {
      {"/data/pub", "/data/pub", true},   {"/data/pub/a/b", "/data/pub", true}, {"/data/pub2", "/data/pub", false},
      {"/data", "/data/pub", false},      {"/data/pub/../x", "/data/pub", false}, {"/x", "/", true},
      {"", "/data", false},               {"/data/x", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(insideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

}  // namespace
}  // namespace rivaze::platform

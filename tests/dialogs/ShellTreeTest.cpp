// The folder tree: listing on expansion, keeping nodes across listings, following changes on
// disc, selecting paths, renaming in place and the item menu.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "dialogs/ItemProp.h"
#include "dialogs/ShellTree.h"
#include "support/TempFolder.h"
#include "support/Watchdog.h"

namespace {

// Gives each test a small tree: alpha with the sub-folder inner, beta empty, and files holding
// only a.txt. Temp is declared before Tree, so the tree is destroyed first, while the folder it
// watches still exists.
class ShellTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"alpha", "alpha/inner", "beta", "files"}) QDir(Temp.Path()).mkpath(QLatin1String(f));
    QFile file(Temp.File(QStringLiteral("files/a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    Tree.SetRootUsePIDL(false);
    Tree.SetRootDir(Temp.Path());
  }
  // The answerer is global and may hold a reference to a local of the test, so it must not outlive
  // the test, even one that stopped early.
  void TearDown() override { ItemProp_SetMenuAnswerer({}); }
  QString Root() const { return QDir::cleanPath(Temp.Path()); }
  static QStringList Children(TShellnode* Node) {
    QStringList names;
    for (int i = 0; i < Node->childCount(); ++i) names << Node->Child(i)->text(0);
    return names;
  }
  // Finds a node by its path below the test folder, including one whose parent has not been
  // expanded yet, such as alpha/inner.
  TShellnode* Node(const QString& Relative) { return Tree.FindNodeByPath(Temp.File(Relative), true); }
  // Expansion is what lists a folder, so the names are read after it. The node is looked up on
  // each call rather than kept across changes of the options.
  QStringList ListedIn(const QString& Relative) {
    TShellnode* node = Node(Relative);
    Tree.expandItem(node);
    return Children(node);
  }

  TempFolder Temp;
  TShellTree Tree;
};

TEST_F(ShellTreeTest, TheRootListsItsFoldersSortedAndOnlyFoldersWithSubFoldersExpand) {
  TShellnode* root = Tree.RootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Path, Root());
  EXPECT_EQ(Tree.RootDir(), Root());
  EXPECT_EQ(Children(root), (QStringList{"alpha", "beta", "files"}));
  // The indicator is decided before the folder is expanded: alpha holds inner, while beta holds
  // nothing.
  EXPECT_EQ(root->Child(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  EXPECT_EQ(root->Child(1)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
  // A folder holding only files expands once files are listed too.
  EXPECT_EQ(root->Child(2)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
  Tree.SetOptions(TF_FOLDERS | TF_NONFOLDERS);
  EXPECT_EQ(Tree.RootNode()->Child(2)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  EXPECT_EQ(ListedIn(QStringLiteral("files")), QStringList{"a.txt"});
  Tree.SetFileMaskUse(true);
  Tree.SetFileMask(QStringLiteral("*.png; *.jpg"));
  // The mask list is split at the semicolon, and a.txt fits neither part.
  EXPECT_TRUE(ListedIn(QStringLiteral("files")).isEmpty());
}

// A FIFO that no program writes to lists and sorts with the files; nothing opens it.
TEST_F(ShellTreeTest, AFifoListsBesideTheFilesAndIsNeverOpened) {
  const QString fifo = Temp.File(QStringLiteral("files/pipe"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // Opening a FIFO for reading blocks until a writer comes, which would hang the GUI thread and
  // the test, so the guard stands before anything is listed.
  FifoWatchdog guard(fifo, 5);
  Tree.SetOptions(TF_FOLDERS | TF_NONFOLDERS | TF_HIDDEN);
  Tree.SetFileSortType(so_Type);
  // By name a.txt would come first, so this order also shows that the sort by type took effect.
  EXPECT_EQ(ListedIn(QStringLiteral("files")), (QStringList{"pipe", "a.txt"}));
  EXPECT_FALSE(guard.Fired());
}

TEST_F(ShellTreeTest, ExpandingAgainKeepsPresentNodesWithTheirExpansionAndDropsVanishedOnes) {
  TShellnode* root = Tree.RootNode();
  // Taken through its child, so alpha has been listed; the pointer is kept to compare identity
  // after the new listing.
  TShellnode* alpha = Node(QStringLiteral("alpha/inner"))->ParentNode();
  Tree.expandItem(alpha);
  ASSERT_TRUE(alpha->isExpanded());
  Tree.SetUpdAutoThread(false);  // only the expansion lists again
  ASSERT_TRUE(QDir(Temp.Path()).rmdir(QStringLiteral("beta")));
  ASSERT_TRUE(QDir(Temp.Path()).mkdir(QStringLiteral("gamma")));
  // Leaves time for a listing that should not come: with automatic updates off, beta stays and
  // gamma is missing until the root is expanded again.
  QTest::qWait(100);
  EXPECT_EQ(Children(root), (QStringList{"alpha", "beta", "files"}));
  // Expanding an item that is already expanded does nothing in Qt, so the root has to be collapsed
  // first.
  Tree.collapseItem(root);
  Tree.expandItem(root);
  EXPECT_EQ(Children(root), (QStringList{"alpha", "files", "gamma"}));
  // The same object, not merely the same name: a rebuilt node would lose its expansion and leave
  // pointers to the old one dangling.
  EXPECT_EQ(root->Child(0), alpha);
  EXPECT_TRUE(alpha->isExpanded());
}

TEST_F(ShellTreeTest, AFolderMadeByAnotherProgramAppearsWhileTheTreeWatches) {
  TShellnode* root = Tree.RootNode();
  ASSERT_TRUE(QDir(Temp.Path()).mkdir(QStringLiteral("made_outside")));
  QElapsedTimer clock;
  // Polling with qWait keeps the event loop running, so the change notice can arrive, and ends as
  // soon as the folder shows. The limit of 5 seconds counts only when it never does.
  clock.start();
  while (!Children(root).contains(QStringLiteral("made_outside")) && clock.elapsed() < 5000) QTest::qWait(20);
  EXPECT_TRUE(Children(root).contains(QStringLiteral("made_outside")));
  ASSERT_TRUE(QDir(Temp.Path()).rmdir(QStringLiteral("made_outside")));
  clock.restart();
  while (Children(root).contains(QStringLiteral("made_outside")) && clock.elapsed() < 5000) QTest::qWait(20);
  EXPECT_FALSE(Children(root).contains(QStringLiteral("made_outside")));
}

// A folder another program keeps changing (a download, a camera import, the temporary folder) is
// listed again a few times a second, not once per change: each listing holds the GUI thread.
TEST_F(ShellTreeTest, AFolderChangingAllTheTimeIsListedAgainAFewTimesASecond) {
  TShellnode* root = Tree.RootNode();
  const int before = Tree.Listings();
  // Written by the churning thread and read by the GUI thread, hence atomic. That thread touches
  // only the disc, as widgets belong to the GUI thread.
  std::atomic<bool> done{false};
  std::thread churn([&] {
    QDir dir(Temp.Path());
    // 400 rounds with a pause of 2.5 ms take at least a second and make 800 changes.
    for (int i = 0; i < 400; ++i) {
      dir.mkdir(QStringLiteral("churn"));
      dir.rmdir(QStringLiteral("churn"));
      std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    // The final change must not be lost: holding back listings is fine only if one more follows
    // after the last change.
    dir.mkdir(QStringLiteral("last"));
    done = true;
  });
  QElapsedTimer clock;
  clock.start();
  while (!done) QTest::qWait(5);
  // Sets the limit checked at the end. The division drops the fraction: 1200 ms allow 4800 / 1000
  // = 4, plus 3, so 7 listings.
  const qint64 churned = clock.elapsed();
  // A thread still joinable when it is destroyed ends the program, so it is joined before the
  // checks.
  churn.join();
  while (!Children(root).contains(QStringLiteral("last")) && clock.elapsed() < churned + 5000) QTest::qWait(20);
  EXPECT_EQ(Children(root), (QStringList{"alpha", "beta", "files", "last"}));
  // Four listings a second of churn, and one or two for its end.
  EXPECT_LE(Tree.Listings() - before, 4 * churned / 1000 + 3) << churned << " ms";
}

TEST_F(ShellTreeTest, PathSelectsTheNearestExistingFolderAndEmptyTheRoot) {
  Tree.SetPath(Temp.File(QStringLiteral("alpha/inner/not/there")));
  // The two missing parts are dropped one level at a time until a folder exists.
  EXPECT_EQ(Tree.Path(), QDir::cleanPath(Temp.File(QStringLiteral("alpha/inner"))));
  Tree.SetPath(QString());
  EXPECT_EQ(Tree.Path(), Root());
  // A path outside the root selects nothing new.
  Tree.SetPath(QStringLiteral("/"));
  EXPECT_EQ(Tree.Path(), Root());
  EXPECT_EQ(ShellTree_NormalizePath(Temp.File(QStringLiteral("beta/x/y"))), QDir::cleanPath(Temp.File(QStringLiteral("beta"))));
  // A path of blanks gives an empty result, not some fallback folder.
  EXPECT_TRUE(ShellTree_NormalizePath(QStringLiteral("  ")).isEmpty());
}

TEST_F(ShellTreeTest, RenamingInPlaceRenamesTheFolderOrKeepsTheLabelWhenRefused) {
  TShellnode* beta = Node(QStringLiteral("beta"));
  ASSERT_NE(beta, nullptr);
  beta->setText(0, QStringLiteral("delta"));  // what the in-place editor commits
  // The stored path must follow the new name at once, since later lookups and menus work from it.
  EXPECT_EQ(beta->Path, QDir::cleanPath(Temp.File(QStringLiteral("delta"))));
  EXPECT_TRUE(QFileInfo(Temp.File(QStringLiteral("delta"))).isDir());
  EXPECT_FALSE(QFileInfo::exists(Temp.File(QStringLiteral("beta"))));
  // A name that is taken, or no name at all: nothing changes.
  for (const char* refused : {"alpha", "a/b"}) {
    // The first name belongs to an existing folder, the second contains a path separator. The
    // label has to return to delta by itself, or it would no longer agree with Path.
    beta->setText(0, QLatin1String(refused));
    EXPECT_EQ(beta->text(0), QStringLiteral("delta"));
    EXPECT_EQ(beta->Path, QDir::cleanPath(Temp.File(QStringLiteral("delta"))));
  }
}

TEST_F(ShellTreeTest, TheItemMenuMakesANewFolderAndDismissingItRunsNothing) {
  TShellnode* beta = Node(QStringLiteral("beta"));
  QStringList offered;
  // Receives the finished menu in place of a user; the action it returns is run, and null stands
  // for a dismissed menu.
  ItemProp_SetMenuAnswerer([&offered](QMenu& Menu) -> QAction* {
    QAction* pick = nullptr;
    for (QAction* a : Menu.actions()) {
      if (a->isSeparator()) continue;
      offered << a->text();
      if (a->text() == QLatin1String("New Folder")) pick = a;
    }
    return pick;
  });
  EXPECT_TRUE(ItemProp_PopupContextMenu({beta->Path}, &Tree, QPoint(), {}));
  // Compared before the next popup, because the same answerer appends the texts again each time.
  EXPECT_EQ(offered, (QStringList{"Open", "Open With", "Move to Trash", "Rename", "New Folder"}));
  EXPECT_TRUE(QFileInfo(Temp.File(QStringLiteral("beta/New Folder"))).isDir());
  // The name is taken now, so a number is added, starting at 1 and without a space.
  EXPECT_TRUE(ItemProp_PopupContextMenu({beta->Path}, &Tree, QPoint(), {}));
  EXPECT_TRUE(QFileInfo(Temp.File(QStringLiteral("beta/New Folder1"))).isDir());
  // A link at the next name, dangling or not, is a taken name: the folder takes the one after.
  ASSERT_EQ(::symlink("../elsewhere", QFile::encodeName(Temp.File(QStringLiteral("beta/New Folder2"))).constData()), 0);
  ASSERT_EQ(::symlink("../files/a.txt", QFile::encodeName(Temp.File(QStringLiteral("beta/New Folder3"))).constData()),
            0);
  EXPECT_TRUE(ItemProp_PopupContextMenu({beta->Path}, &Tree, QPoint(), {}));
  EXPECT_TRUE(QFileInfo(Temp.File(QStringLiteral("beta/New Folder4"))).isDir());
  EXPECT_TRUE(QFileInfo(Temp.File(QStringLiteral("beta/New Folder2"))).isSymLink());
  // Nothing was created through the dangling link.
  EXPECT_FALSE(QFileInfo::exists(Temp.File(QStringLiteral("elsewhere"))));
  ItemProp_SetMenuAnswerer([](QMenu&) -> QAction* { return nullptr; });
  // Still true although nothing ran: the result does not tell a dismissed menu from a used one. An
  // empty list of paths gives false.
  EXPECT_TRUE(ItemProp_PopupContextMenu({beta->Path}, &Tree, QPoint(), {}));
  EXPECT_FALSE(QFileInfo::exists(Temp.File(QStringLiteral("beta/New Folder5"))));
  EXPECT_FALSE(ItemProp_PopupContextMenu({}, &Tree, QPoint(), {}));
  // The tree asks its owner before any menu.
  bool asked = false;
  // Allow is set to false to keep the menu from opening once the owner has been asked.
  Tree.OnPopupMenu = [&asked](TShellnode*, bool& Allow) {
    asked = true;
    Allow = false;
  };
  Tree.setCurrentItem(beta);
  // A keyboard request carries no useful position, so the current item set above is the one meant.
  // It goes to the viewport, where a scroll area receives such events.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
  QApplication::sendEvent(Tree.viewport(), &key);
  EXPECT_TRUE(asked);
}

TEST(ShellTreeMasks, MasksMatchAsTheTreeFiltersFiles) {
  struct TCase {
    const char* Name;
    const char* Masks;
    bool Match;
  };
  // Case does not matter, a question mark stands for exactly one character, and *.* needs a real
  // dot, so README fits only the plain star. No mask at all lets every name through.
  for (const TCase& c : {TCase{"photo.JPG", "*.jpg", true}, TCase{"photo.jpeg", "*.jpg", false},
                         TCase{"README", "*.*", false}, TCase{"README", "*", true}, TCase{"a.b", "*.*", true},
                         TCase{"img01.png", "img??.png", true}, TCase{"img1.png", "img??.png", false},
                         TCase{"x.tif", "*.png;*.tif", true}, TCase{"anything", "", true},
                         TCase{"pic_final.png", "pic*final*", true}}) {
    // Skipping empty parts turns an empty string into an empty list instead of a list with one
    // empty mask.
    const QStringList masks = QString::fromLatin1(c.Masks).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_EQ(ShellTree_MatchesMask(QLatin1String(c.Name), masks), c.Match) << c.Name << " " << c.Masks;
  }
}

TEST(ItemPropApplications, AnEntrysCommandRunsWithTheFileAndNoShell) {
  TempFolder temp;
  // Only %1 is filled in by arg; %i and %f stay in the command for ItemProp_RunApplication to
  // handle.
  const QString marker = temp.File(QStringLiteral("ran"));
  // The quoted argument is one argument, the file's code takes the file, other codes go.
  EXPECT_TRUE(ItemProp_RunApplication(QStringLiteral("touch \"%1\" %i %f").arg(marker),
                                      temp.File(QStringLiteral("b; rm -rf x"))));
  // The program runs in a process of its own, so its files may appear later. One clock covers both
  // waits, 5 seconds in all.
  QElapsedTimer clock;
  clock.start();
  while (!QFile::exists(marker) && clock.elapsed() < 5000) QTest::qWait(20);
  EXPECT_TRUE(QFile::exists(marker));
  while (!QFile::exists(temp.File(QStringLiteral("b; rm -rf x"))) && clock.elapsed() < 5000) QTest::qWait(20);
  // A shell would have cut the name at the semicolon and the spaces; a file with the whole name
  // shows that it arrived as a single argument.
  EXPECT_TRUE(QFile::exists(temp.File(QStringLiteral("b; rm -rf x"))));
}

}  // namespace

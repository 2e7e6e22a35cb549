#pragma once
// The program's one road to the file system for names that come from the user or from disk.
// Every other unit reaches files through it; scripts/check-file-road refuses a way around it.
// Its rules:
// - A name is bytes. The text of a name that is valid UTF-8 is that text; each byte of a name that
//   is not becomes a lone surrogate U+DC80..U+DCFF, so that the text goes back to the same bytes
//   (the system's own decoding makes such bytes U+FFFD, and the file can then not be found).
// - A link is never followed where a name is taken, written, replaced or removed: a link, dangling
//   or not, is a taken name, and a write or a replace refuses it with words.
// - A file is written whole or not at all: under a fresh name beside it, flushed to the disc,
//   renamed into place, the folder flushed after. A failure leaves the old file byte for byte.
// - A refusal says what and why, naming the file the user chose, never a temporary name.
// - Below the private working root (FileRoad_SetPrivateRoot) files are made 0600, folders 0700.
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QPrinter;
class TStream;

// ---- Names

QString FileName_FromBytes(const QByteArray& Bytes);
QByteArray FileName_ToBytes(const QString& Name);
// Name made absolute against the current folder and cleaned, its bytes kept (QFileInfo's
// absoluteFilePath loses them).
QString FileName_Absolute(const QString& Name);
// A name as the class library's own file dialogs spell it (each byte that is not UTF-8 made U+FFFD,
// so that it names no file): the name on disk it stands for, when exactly one entry of its folder
// reads so; else Name as it is.
QString FileName_FromSystemText(const QString& Name);
// The name as a caption or a message shows it: each byte that is not UTF-8 as U+FFFD, each
// control character (a newline, a tab) as its visible picture, so that no part of it is lost.
QString FileName_Shown(const QString& Name);

// ---- Looking (by lstat: a link is what stands at the name)

enum class TFileKind { Missing, File, Folder, Link, Other };
struct TFileFacts {
  TFileKind Kind = TFileKind::Missing;    // the name itself: Link for a link
  TFileKind Target = TFileKind::Missing;  // what a link leads to (Missing when it dangles), else Kind
  int64_t Size = 0;                       // of the target
  QDateTime Modified;                     // of the target
  uint32_t Mode = 0;                      // permission bits of the target
  uint64_t Device = 0, Inode = 0;         // of the target: two names of one file have the same
};
TFileFacts FileRoad_Facts(const QString& Name);
// Whether anything stands at the name: a file, a folder, a link (also one that dangles).
bool FileRoad_Exists(const QString& Name);
// A regular file or a folder, itself or behind a link: for what is read or browsed.
bool FileRoad_IsFile(const QString& Name);
bool FileRoad_IsFolder(const QString& Name);

// ---- Listing (by readdir; names through FileName_FromBytes)

enum : unsigned {
  flFiles = 1,        // regular files, and links to them
  flFolders = 2,      // folders, and links to them
  flOther = 4,        // devices, pipes, sockets and links that dangle
  flHidden = 8,       // names starting with "."
  flIgnoreCase = 16,  // sorted (and patterns matched) without regard to case
};
struct TFolderEntry {
  QString Name;  // within the folder
  QString Path;  // the folder's name, "/", Name
  TFileFacts Facts;
};
// The entries of Folder of the kinds What asks for, sorted by name; Patterns ("*.jpg") keep the
// names matching one of them (all when empty). Empty when the folder cannot be read.
std::vector<TFolderEntry> FileRoad_List(const QString& Folder, unsigned What, const QStringList& Patterns = {});
// The same through Folder and every folder below it (never into a link), depth first; Visit
// returns false to end the walk.
void FileRoad_Walk(const QString& Folder, unsigned What, const QStringList& Patterns,
                   const std::function<bool(const TFolderEntry&)>& Visit);

// ---- Changing

// The first of NameFor(First), NameFor(First + 1), ... at which nothing stands.
QString FileRoad_FreeName(const std::function<QString(int N)>& NameFor, int First = 0);
// Renames From to To, never replacing what stands at To (a link included); across file systems
// the file is copied through the save road and then removed. False with the words in Why.
bool FileRoad_Rename(const QString& From, const QString& To, QString* Why = nullptr);
// Moves From (a file, a link or a folder) to To. With Replace a file at To is replaced in one
// step; a link or a folder at To is refused all the same.
bool FileRoad_Move(const QString& From, const QString& To, bool Replace, QString* Why = nullptr);
// Copies From to To through the save road: a folder with all it holds, links as links. With
// Replace a file at To is replaced; a link or a folder at To is refused all the same.
bool FileRoad_Copy(const QString& From, const QString& To, bool Replace, QString* Why = nullptr);
// Removes a file, a link (never what it leads to) or a folder with all it holds. True when
// nothing stands at the name afterwards.
bool FileRoad_Remove(const QString& Name, QString* Why = nullptr);
// Moves Name to the desktop's trash.
bool FileRoad_Trash(const QString& Name, QString* Why = nullptr);
// Makes the folder and the folders above it that are missing; true when it is a folder after.
bool FileRoad_MakeFolder(const QString& Name, QString* Why = nullptr);
// A folder only this user can reach: made 0700 when missing; an existing one is used only when it
// is a real folder (no link) of this user that no one else may enter.
bool FileRoad_MakePrivateFolder(const QString& Name, QString* Why = nullptr);
// The program's working root: files the road makes below it are 0600, folders 0700.
void FileRoad_SetPrivateRoot(const QString& Root);
bool FileRoad_IsPrivate(const QString& Name);

// ---- Reading

// Opens File (its name set) to read only when it is a regular file outside the kernel's own file
// systems (/proc, /sys and kin): a FIFO, a device or such an entry may block its reader for good
// or never end. Such a file is never opened. False with the reason in Why otherwise.
bool OpenRegularFileToRead(QFile& File, QString* Why = nullptr);

// ---- Writing whole or nothing

// A file saved whole or not at all: written under a fresh name beside its final name (a file
// without a name where the system allows), then renamed over it. The fresh name is made
// exclusively and never through a link; a link standing at the final name is refused. A file
// saved over keeps its permissions.
class TSaveFile : public QFile {
 public:
  explicit TSaveFile(const QString& FileName);
  ~TSaveFile() override;
  // With it, Commit never replaces a file standing at the final name: it fails instead.
  void SetNoReplace(bool NoReplace) { FNoReplace = NoReplace; }
  // The permissions of the file when none stood at its name (else the old file's are kept); set
  // before Open. Below the private root a new file is 0600 whatever is asked.
  void SetNewFileMode(uint32_t Mode) { FNewMode = Mode; }
  // Creates the fresh file for writing; false, errorString saying why, when it cannot.
  bool Open();
  // Puts the written bytes in place under the final name once they are on the disc; false (the
  // old file as it was) on failure.
  bool Commit();
  // Drops what was written.
  void Cancel();

 private:
  QString Final;
  QByteArray Base, Fresh;  // the final and the fresh name inside the folder; Fresh empty while unnamed
  int Dir = -1, Fd = -1;
  bool FNoReplace = false;
  uint32_t FNewMode = 0666;
};

// The system calls by which the save road puts a file on the disc: a test makes them fail.
struct TSaveRoadCalls {
  int (*Sync)(int Fd);
  int (*Close)(int Fd);
};
extern TSaveRoadCalls SaveRoad_Calls;

// ---- Words

// Why FileName (Bytes long; 0 when not known) could not be saved, found by looking at its folder
// and disk after the failure; Fallback (the system's words) when none of the known causes shows.
QString FileFault_SaveText(const QString& FileName, int64_t Bytes, const QString& Fallback);
// The same for a working file of the program (in its working folder): the words name the folder,
// since the file's own name means nothing to the user.
QString FileFault_WorkingFileText(const QString& FileName, int64_t Bytes, const QString& Fallback);
// The system's words alone, for a caller that puts them into a sentence of its own.
QString FileFault_SystemText(const QString& FileName, int64_t Bytes, const QString& Fallback);
// The words of a failed write: one of the three above.
using TFileFaultWords = QString (*)(const QString& FileName, int64_t Bytes, const QString& Fallback);
// The refusal of a link standing at Name where a file would be written.
QString FileFault_LinkText(const QString& Name);

// Writes a whole file through TSaveFile, its bytes put by Write into a stream that goes straight
// to the file (only written, in order), so that a large file is never held whole in memory. False
// on failure, the old file left as it was and Error holding Words (Size: the bytes Write gives).
bool WriteFileAtomicBy(const QString& FileName, int64_t Size, const std::function<void(TStream&)>& Write,
                       QString* Error, TFileFaultWords Words = FileFault_SaveText);
// The same for bytes at hand.
bool WriteFileAtomic(const QString& FileName, const void* Data, int64_t Size, QString* Error = nullptr,
                     TFileFaultWords Words = FileFault_SaveText);

// Adds Bytes at the end of a log file (made when missing), never through a link. A log is the
// one file written in place: what was there stays whatever happens to the write.
bool FileRoad_Append(const QString& Name, const QByteArray& Bytes);

// A file that a library writes by a name of its own choosing (a printer's output file): the
// library writes into Path(), a file in memory, and Commit puts what it wrote in place through
// the save road. A link at the final name is refused before anything is written.
class TStagedFile {
 public:
  explicit TStagedFile(const QString& FileName);
  ~TStagedFile();
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;
  bool Open(QString* Why);
  QString Path() const;
  // The last Count bytes written, to tell a whole file from a cut one.
  QByteArray Tail(qsizetype Count) const;
  bool Commit(QString* Why);

 private:
  QString Final;
  int Fd = -1;
};

// Prints through Paint (which paints on Printer and says whether it could). A printer that writes
// a file writes it through the save road: a link at its name is refused, a full disc leaves
// nothing. False with the words in Why.
bool FileRoad_Print(QPrinter& Printer, const std::function<bool()>& Paint, QString* Why);

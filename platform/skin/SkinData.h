#pragma once
// The skin engine's stand-in: a skin is a small INI text file with a colour table ("[Colors]",
// entries such as ButtonFace=#RRGGBB) and the name of a Qt style sheet template beside it
// ("[Style]" Sheet=...), whose ${Entry} placeholders are filled from the colour table. An active
// skin sets the application's palette and style sheet; an inactive one leaves both as the
// desktop gives them.
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QPalette>

#include <functional>
#include <map>

#include "platform/vcl/Types.h"

class QWidget;

// Gives Role the Colour on an enabled control. While disabled a text role is greyed (halfway to
// the face it is drawn on) and the field of an edit takes the face colour, so that a disabled
// control never looks like one that can be used.
void SkinSetRole(QPalette& Palette, QPalette::ColorRole Role, const QColor& Colour);

// The skins the program ships, by index (the global option of the current skin).
class TSkinStore {
 public:
  // Folder holding the skin files; names are taken in index order.
  explicit TSkinStore(const QString& Folder = {});
  void SetFolder(const QString& Folder);
  QString Folder() const { return FFolder; }
  int Count() const { return int(FFiles.size()); }
  // The skin file of Index; empty outside 0..Count-1.
  QString SkinFile(int Index) const;

  // The shipped skins, in index order.
  static const QStringList& SkinNames();

 private:
  QString FFolder;
  QStringList FFiles;
};

class TSkinData : public QObject {
  Q_OBJECT
 public:
  explicit TSkinData(QObject* Parent = nullptr);

  // Reads a skin file; false (the colour table emptied) when it cannot be read.
  bool LoadFromFile(const QString& FileName);
  // The skin of Index in Store.
  bool LoadFromStore(const TSkinStore& Store, int Index);
  QString SkinFile() const { return FSkinFile; }

  bool Active() const { return FActive; }
  // Switching on applies the loaded skin to the application; switching off restores the
  // desktop's palette and style sheet. Either fires OnSkinChanged when the state changed.
  void SetActive(bool Value);

  // An entry of the colour table (ButtonFace, TitleTextActive, ButtonHilight, ButtonShadow,
  // Menu, ...); clNone when the skin has no such entry.
  TColor Colors(const QString& Entry) const;
  bool HasColor(const QString& Entry) const;
  // The style sheet with the placeholders filled in.
  QString StyleSheet() const { return FStyleSheet; }
  // The palette the skin gives the application.
  void ApplyPalette(QWidget* Widget) const;

  std::function<void(QObject* Sender)> OnSkinChanged;
  // Called for each window the skin is about to take on; Skip = true leaves it unskinned.
  std::function<void(QObject* Sender, QWidget* Form, bool& Skip)> OnFormSkin;

 private:
  void Apply();
  void Restore();

  QString FSkinFile;
  QString FStyleSheet;
  std::map<QString, TColor> FColors;  // by lower-case entry name
  bool FActive = false;
  bool FSaved = false;
  QString FSavedStyleSheet;
};

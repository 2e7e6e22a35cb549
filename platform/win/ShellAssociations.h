#pragma once
// File associations of the current user in the desktop's terms: one application entry (.desktop)
// per program id and the MIME defaults of the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share). Every file is written to a temporary name and renamed into place.
#include <QtCore/QString>

// The installed program's desktop entry and themed icon name.
inline constexpr QLatin1String ProgramDesktopEntry("kavro-glimmerpane-6");
inline constexpr QLatin1String ProgramIconName("kavro-glimmerpane-6");

// The user's data folder for these files, without a trailing separator.
QString ShellAssoc_DataHome();
// File name (without folder) of the application entry of a program id: characters a desktop
// file id cannot hold become '_'.
QString ShellAssoc_DesktopFileName(const QString& ProgId);
// MIME type the desktop gives files of that extension (".png"); a type of our own,
// "application/x-kavro-<ext>", where the desktop knows none.
QString ShellAssoc_MimeTypeForExtension(const QString& Extension);

// The rows of an association, one call each; false when the row could not be written.
// The extension's default application is the program id's entry.
bool ShellAssoc_SetExtensionDefault(const QString& Extension, const QString& ProgId);
// The program id's entry is among the applications offered for the extension.
bool ShellAssoc_AddOpenWith(const QString& Extension, const QString& ProgId);
// Name, icon and open command of the program id's entry.
bool ShellAssoc_SetDescription(const QString& ProgId, const QString& Description);
bool ShellAssoc_SetIcon(const QString& ProgId, const QString& IconFile);
bool ShellAssoc_SetOpenCommand(const QString& ProgId, const QString& ProgramFile);

// The installed desktop entry ("kavro-glimmerpane-6.desktop") when one of the desktop's
// application folders holds it and it starts ProgramFile; empty otherwise.
QString ShellAssoc_InstalledEntry(const QString& ProgramFile);
// Tells the desktop that associations changed: refreshes the user's MIME and application caches
// with the desktop's own tools when they are installed (run directly, never through a shell).
void ShellAssoc_NotifyChanged();

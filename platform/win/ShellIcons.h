#pragma once
// Icons and type names of files for the folder views, from the names alone.
class QFileIconProvider;

// One provider for every folder view of the program. The platform's own one reads a file's first
// bytes when its name does not tell the type, and that read blocks the views for good on a /proc
// entry or a device. This one never opens a file: folders get the folder icon, every other entry
// the icon and type of its extension's kind, or the plain file icon.
QFileIconProvider* Shell_NameIconProvider();

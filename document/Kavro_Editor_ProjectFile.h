#pragma once
// The project file: a data file of BMP pictures back to back (".kcs": the background, then each
// image layer as 32 bits with its transparency in the fourth byte) and beside it a text
// descriptor (".dat") with every number, name and flag and each picture's byte length.
#include <QtCore/QString>
#include <cstdint>
#include <functional>

class TKavro_Output;
class TKavro_Output_Txt_Layer;
class TKavro_Project;
class TextFile;

inline constexpr QLatin1String ProjectDataFileExtension(".kcs");
inline constexpr QLatin1String ProjectDescriptorExtension(".dat");
// The newest descriptor version; the only one written.
inline constexpr int ProjectDescriptorVersion = 5;

// The descriptor beside a data file: its path with the extension replaced by ".dat".
QString ProjectDescriptorFile(const QString& ProjectDataFile);

// Writes the current project (G_CurrentProject, G_Output) to FileName and its descriptor. Image
// layers are written from their working files. Both files go through temporary names, so a
// failure leaves the old pair as it was; errors other than the descriptor's creation reach the
// caller. False when the descriptor could not be created (said in a message; nothing written).
bool ProjectDescriptorWrite(const QString& FileName);
// The same for any project and layer stack, current or parked: LayerFile(i) names the file that
// holds image layer i's picture (once its save is over).
bool ProjectFile_Write(const QString& FileName, const TKavro_Project& Project, const TKavro_Output& Output,
                       const std::function<QString(int32_t Index)>& LayerFile);
// Reads the pair into the current project, which must be new (background only). A missing
// descriptor or a first line that is no number reads nothing, silently; a newer version says so
// and reads nothing. Damaged files raise, after Loading was cleared.
void ProjectDescriptorRead(const QString& FileName);

// Settles what a project save ended half-way (the program killed) left in Folder: a save that had
// set the old data file aside puts it back, one that had put the new data file in place gets its
// new descriptor, and the hidden pending files are removed. Only files named as this program's
// saves name them and holding what they would hold are touched.
void ProjectFile_SettleInterruptedSaves(const QString& Folder);

// A flag line of the descriptor: "true" or "false".
QString ProjectFile_Flag(bool Value);
// A value as one descriptor line: a line break inside it would shift every following line.
QString ProjectFile_OneLine(QString Text);
// Raises EReadError, naming FileName, when a layer count is negative or above what a project
// can hold (and what the save-done codes can tell apart).
void ProjectFile_CheckLayerCounts(int32_t Images, int32_t Texts, const QString& FileName);

// One text layer's group of descriptor lines (16; 12 without the four style lines of older
// versions). Shared with the parked-project snapshot, which writes the same group. A group cut
// short or holding no number where one belongs is EReadError naming FileName.
void ProjectFile_WriteTextLayer(TextFile& F, const TKavro_Output_Txt_Layer& T);
void ProjectFile_ReadTextLayer(TextFile& F, TKavro_Output_Txt_Layer& T, bool WithStyle, const QString& FileName);

#pragma once
// Exact quarter turns of a JPEG file without decoding its pixels: the DCT blocks are moved and
// transposed, so nothing of the picture's quality is lost.
#include <QtCore/QString>

// Turns the file in place by 90 or 270 degrees clockwise. A partial block row or column that
// would land on the leading edge cannot move losslessly and is trimmed, as the usual tools do.
// Markers (EXIF and the others) are kept. False (file untouched) when the file cannot be read,
// the turn cannot be made, or the result cannot be written; Error then says why.
bool IE_JpegLosslessRotate(const QString& FileName, int Angle, QString* Error = nullptr);

#pragma once
// The picture data of a PNG (what its IDAT chunks hold): rows filtered and compressed into one
// zlib stream. The rows are cut into groups of a fixed size, each compressed on a thread of its own
// (libdeflate) and joined as a sync flush would join them, so a file is the same for any number of
// threads and barely larger than one compressed in a single run.
#include <QtCore/QByteArray>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Writes row Y of the picture in file order (Width x Channels bytes) to Out.
using TPngRowReader = std::function<void(int32_t y, uint8_t* out)>;

// Filter: 0 none, 1 sub, 2 up, 3 average, 4 Paeth, -1 the row's best by the sum of the filtered
// bytes taken as signed (the usual adaptive choice). Returns the filter type written first in
// Out, then Bytes filtered bytes. Prev is the row above (zeros for the first row).
uint8_t PNG_FilterRow(const uint8_t* row, const uint8_t* prev, size_t bytes, int32_t bpp, int32_t filter,
                      uint8_t* out);

// The zlib stream of a whole picture of 8-bit samples, in pieces that follow one another; Level
// 0..9 on zlib's scale.
std::vector<QByteArray> PNG_CompressRows(int32_t width, int32_t height, int32_t channels, int32_t level,
                                         int32_t filter, const TPngRowReader& readRow);

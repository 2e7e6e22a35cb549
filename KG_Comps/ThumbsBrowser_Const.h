#pragma once
// The thumbnails browser's extension tables. Entries compare without case.
#include <array>

extern const std::array<const char*, 68> ThumbsBrowser_BrowsableExtensions;
extern const std::array<const char*, 29> ThumbsBrowser_WritableExtensions;
extern const std::array<const char*, 24> ThumbsBrowser_RawExtensions;
extern const std::array<const char*, 2> ThumbsBrowser_TiffExtensions;
extern const std::array<const char*, 1> ThumbsBrowser_GifExtensions;
extern const std::array<const char*, 3> ThumbsBrowser_JpegExtensions;
// ".MP4" is here but not browsable, so such files are never listed.
extern const std::array<const char*, 5> ThumbsBrowser_VideoExtensions;

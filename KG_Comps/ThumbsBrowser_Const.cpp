/*
 * Holds the extension tables that sort files by what can be listed, what can be written and which
 * picture or video family they belong to. Each entry carries its leading dot. The array sizes are
 * repeated in the header, so a new entry means changing the count in both places; a count larger
 * than the list would leave null pointers at the end.
 */
#include "KG_Comps/ThumbsBrowser_Const.h"

// Every extension the program saves pictures with is here, so a saved picture is always listed.
const std::array<const char*, 68> ThumbsBrowser_BrowsableExtensions = {
    ".bmp", ".dib", ".rle", ".wmf", ".emf", ".jpg", ".jpeg", ".jpe", ".gif", ".tif", ".tiff", ".fax",
    ".g3n", ".g3f", ".ico", ".cur", ".pcx", ".png", ".tga", ".targa", ".vda", ".icb", ".vst", ".pix",
    ".pxm", ".pbm", ".pgm", ".ppm", ".jp2", ".j2k", ".j2c", ".jpc", ".wbmp", ".nef", ".crw", ".cr2", ".pef",
    ".raf", ".x3f", ".raw", ".bay", ".orf", ".mrw", ".srf", ".dcr", ".pcd", ".cut", ".psd", ".pdd",
    ".gdt", ".arw", ".sr2", ".dng", ".wmp", ".rw2", ".kdc", ".mos", ".mef", ".3fr", ".erf", ".nrw",
    ".rwl", ".ptx", ".thm", ".avi", ".mpg", ".mov", ".wmv"};

const std::array<const char*, 29> ThumbsBrowser_WritableExtensions = {
    ".bmp", ".dib", ".rle", ".jpg", ".jpeg", ".jpe", ".gif", ".tif", ".tiff", ".ico",
    ".pcx", ".png", ".tga", ".targa", ".vda", ".icb", ".vst", ".pix", ".pxm", ".pbm",
    ".pgm", ".ppm", ".jp2", ".j2k", ".j2c", ".jpc", ".ps", ".eps", ".pdf"};

// Each of these is in the browsable table as well, and a new raw type needs an entry in both.
const std::array<const char*, 24> ThumbsBrowser_RawExtensions = {
    ".NRW", ".RWL", ".PTX", ".ERF", ".3FR", ".MEF", ".MOS", ".KDC", ".RW2", ".RAW", ".NEF", ".CRW",
    ".CR2", ".PEF", ".RAF", ".X3F", ".MRW", ".SRF", ".DCR", ".ARW", ".SR2", ".ORF", ".BAY", ".DNG"};

const std::array<const char*, 2> ThumbsBrowser_TiffExtensions = {".TIF", ".TIFF"};
const std::array<const char*, 1> ThumbsBrowser_GifExtensions = {".GIF"};
// The JPEG 2000 extensions, such as .jp2, are deliberately no part of this family: it is a
// different format.
const std::array<const char*, 3> ThumbsBrowser_JpegExtensions = {".JPG", ".JPEG", ".JPE"};
const std::array<const char*, 5> ThumbsBrowser_VideoExtensions = {".AVI", ".MPG", ".MP4", ".WMV", ".MOV"};

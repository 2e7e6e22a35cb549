/* The filter plug-in protocol as the host speaks it: the record handed to every selector call,
 * the callback suites and the codes. Plain C, so that plug-ins written in C build against it.
 * Plug-ins are native shared objects; their metadata lives in the ELF sections "PIPL" (or the
 * older "PIMI" and "_8BFM"), read without loading the library (see PSPIPL.h). */
#ifndef KG_PIFILTER_H
#define KG_PIFILTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char PSBoolean;
typedef int16_t PSErr;
/* The upper 16 bits are the whole part and the lower 16 the fraction, so 1.5 is 0x00018000. */
typedef int32_t PSFixed; /* 16.16 */
/* The struct is left incomplete here, so a plug-in can only pass the pointer back and must lock it
   to reach the bytes. Handles and buffer IDs are the same type, which lets the host serve both
   suites with the same routines. */
typedef struct PSHandleRec* PSHandle;
typedef struct PSHandleRec* PSBufferID;

/* The order is top, left, bottom, right, unlike a left-first rectangle, which matters for brace
   initialisers. Bottom and right are one past the last pixel; the host treats a rectangle as empty
   when bottom <= top or right <= left. */
typedef struct PSRect16 {
  int16_t top, left, bottom, right;
} PSRect16;

/* Vertical comes first, so an image size is written {height, width}. */
typedef struct PSPoint16 {
  int16_t v, h;
} PSPoint16;

typedef struct PSVRect {
  int32_t top, left, bottom, right;
} PSVRect;

typedef struct PSRGBColor {
  uint16_t red, green, blue;
} PSRGBColor;

typedef struct PSMonitor {
  PSFixed gamma;
  PSFixed redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
  PSFixed ambient;
} PSMonitor;

/* A run goes Parameters, Prepare, Start, then Continue as often as rectangles remain, then Finish.
   Parameters is left out when the host reuses remembered settings. About is called with a record
   of its own. */
enum {
  filterSelectorAbout = 0,
  filterSelectorParameters = 1,
  filterSelectorPrepare = 2,
  filterSelectorStart = 3,
  filterSelectorContinue = 4,
  filterSelectorFinish = 5
};

/* The failures are negative. The host turns userCanceledErr, and also a positive result, into a
   silent abort; other negative codes become an error with a text. */
enum {
  noErr = 0,
  userCanceledErr = -128,
  memFullErr = -108,
  nilHandleErr = -109,
  memWZErr = -111,
  paramErr = -50,
  filterBadParameters = -30100,
  filterBadMode = -30101,
  errPlugInHostInsufficient = -30900,
  errPlugInPropertyUndefined = -30901
};

enum { plugInModeRGBColor = 3 };
enum { plugInColorServicesChooseColor = 0 };

/* None of these callbacks takes a context argument, so the host must supply a separate routine for
   each host object. */
typedef PSBoolean (*TestAbortProc)(void);
typedef void (*ProgressProc)(int32_t done, int32_t total);
typedef PSErr (*AdvanceStateProc)(void);

typedef PSErr (*AllocateBufferProc)(int32_t size, PSBufferID* bufferID);
typedef void* (*LockBufferProc)(PSBufferID bufferID, PSBoolean moveHigh);
typedef void (*UnlockBufferProc)(PSBufferID bufferID);
typedef void (*FreeBufferProc)(PSBufferID bufferID);
typedef int32_t (*BufferSpaceProc)(void);

/* Plug-ins are compiled against this layout, so members must keep their order and width. The count
   has to match the number of procedure pointers that follow, which is 5. */
typedef struct BufferProcs {
  int16_t bufferProcsVersion;
  int16_t numBufferProcs;
  AllocateBufferProc allocateProc;
  LockBufferProc lockProc;
  UnlockBufferProc unlockProc;
  FreeBufferProc freeProc;
  BufferSpaceProc spaceProc;
} BufferProcs;

typedef PSHandle (*NewPIHandleProc)(int32_t size);
typedef void (*DisposePIHandleProc)(PSHandle h);
typedef int32_t (*GetPIHandleSizeProc)(PSHandle h);
typedef PSErr (*SetPIHandleSizeProc)(PSHandle h, int32_t newSize);
typedef void* (*LockPIHandleProc)(PSHandle h, PSBoolean moveHigh);
typedef void (*UnlockPIHandleProc)(PSHandle h);
typedef void (*RecoverSpaceProc)(int32_t size);

/* The count here is 7, one for each pointer below it. */
typedef struct HandleProcs {
  int16_t handleProcsVersion;
  int16_t numHandleProcs;
  NewPIHandleProc newProc;
  DisposePIHandleProc disposeProc;
  GetPIHandleSizeProc getSizeProc;
  SetPIHandleSizeProc setSizeProc;
  LockPIHandleProc lockProc;
  UnlockPIHandleProc unlockProc;
  RecoverSpaceProc recoverSpaceProc;
} HandleProcs;

typedef struct ColorServicesInfo {
  int32_t infoSize;
  int16_t selector;
  int16_t sourceSpace;
  int16_t resultSpace;
  PSBoolean resultGamutInfoValid;
  PSBoolean resultInGamut;
  void* reservedSourceSpaceInfo;
  void* reservedResultSpaceInfo;
  int16_t colorComponents[4];
  void* reserved;
  /* The members share the same storage, so writing one replaces the others. */
  union {
    unsigned char* pickerPrompt;
    PSPoint16* globalSamplePoint;
    int32_t specialColorID;
  } selectorParameter;
} ColorServicesInfo;

typedef PSErr (*ColorServicesProc)(ColorServicesInfo* info);

/* baseAddr is the pixel at bounds.top, bounds.left. A pixel at row y, column x lies (y -
   bounds.top) * rowBytes + (x - bounds.left) * colBytes further on. */
typedef struct PSPixelMap {
  int32_t version;
  PSVRect bounds;
  int32_t imageMode;
  int32_t rowBytes;
  int32_t colBytes;
  int32_t planeBytes;
  void* baseAddr;
  void* mat;
  void* masks;
  int32_t maskPhaseRow;
  int32_t maskPhaseCol;
} PSPixelMap;

/* The destination is given row first, so dstCol is the horizontal position. The host takes
   platformContext to be a painter. */
typedef PSErr (*DisplayPixelsProc)(const PSPixelMap* source, const PSVRect* srcRect, int32_t dstRow,
                                   int32_t dstCol, void* platformContext);

/* The record is a two-way channel. The host clears and fills it before a run; the plug-in then
   sets the rectangles, plane ranges and rates it wants, and the host answers with data pointers
   and byte steps. An empty inRect and outRect tell the host that no work is left. The member order
   is a binary contract with compiled plug-ins. */
typedef struct FilterRecord {
  int32_t serialNumber;
  TestAbortProc abortProc;
  ProgressProc progressProc;
  PSHandle parameters;
  PSPoint16 imageSize;
  int16_t planes;
  PSRect16 filterRect;
  PSRGBColor background;
  PSRGBColor foreground;
  int32_t maxSpace;
  int32_t bufferSpace;
  PSRect16 inRect;
  /* Both ends belong to the range, so 0 and 2 mean three planes. */
  int16_t inLoPlane, inHiPlane;
  PSRect16 outRect;
  int16_t outLoPlane, outHiPlane;
  void* inData;
  int32_t inRowBytes;
  void* outData;
  int32_t outRowBytes;
  PSBoolean isFloating, haveMask, autoMask;
  PSRect16 maskRect;
  void* maskData;
  int32_t maskRowBytes;
  unsigned char backColor[4];
  unsigned char foreColor[4];
  uint32_t hostSig;
  void* hostProc;
  int16_t imageMode;
  PSFixed imageHRes, imageVRes;
  PSPoint16 floatCoord;
  PSPoint16 wholeSize;
  PSMonitor monitor;
  void* platformData;
  BufferProcs* bufferProcs;
  void* resourceProcs;
  void* processEvent;
  DisplayPixelsProc displayPixels;
  HandleProcs* handleProcs;
  PSBoolean supportsDummyChannels;
  PSBoolean supportsAlternateLayouts;
  int16_t wantLayout;
  int16_t filterCase;
  int16_t dummyPlaneValue;
  void* premiereHook;
  AdvanceStateProc advanceState;
  PSBoolean supportsAbsolute, wantsAbsolute;
  void* getPropertyObsolete;
  PSBoolean cannotUndo, supportsPadding;
  int16_t inputPadding, outputPadding, maskPadding;
  char samplingSupport, reservedByte;
  /* The host uses the whole part of inputRate as the sampling step: 0x00020000 takes every second
     pixel, and 0 counts as 1. */
  PSFixed inputRate, maskRate;
  ColorServicesProc colorServices;
  int16_t inLayerPlanes, inTransparencyMask, inLayerMasks, inInvertedLayerMasks, inNonLayerPlanes;
  int16_t outLayerPlanes, outTransparencyMask, outLayerMasks, outInvertedLayerMasks, outNonLayerPlanes;
  int16_t absLayerPlanes, absTransparencyMask, absLayerMasks, absInvertedLayerMasks, absNonLayerPlanes;
  int16_t inPreDummyPlanes, inPostDummyPlanes, outPreDummyPlanes, outPostDummyPlanes;
  int32_t inColumnBytes, inPlaneBytes, outColumnBytes, outPlaneBytes;
  void* imageServicesProcs;
  void* propertyProcs;
  int16_t inTileHeight, inTileWidth;
  PSPoint16 inTileOrigin;
  int16_t absTileHeight, absTileWidth;
  PSPoint16 absTileOrigin;
  int16_t outTileHeight, outTileWidth;
  PSPoint16 outTileOrigin;
  int16_t maskTileHeight, maskTileWidth;
  PSPoint16 maskTileOrigin;
  void* descriptorParameters;
  char* errorString;
  void* channelPortProcs;
  void* documentInfo;
  void* sSPBasic;
  void* plugInRef;
  int32_t depth;
  char reserved[64];
} FilterRecord;

/* The entry routine a plug-in exports under the name its "wx86" property gives. The data value
 * is the plug-in's own, kept by the host between calls and runs. */
typedef void (*PluginEntryProc)(int16_t selector, FilterRecord* filterRecord, intptr_t* data, int16_t* result);

/* Building PiPL metadata in C: a property's key is stored byte-reversed, as a little-endian
 * 32-bit four-character code. Each resource in a section is its 32-bit byte length followed by
 * the resource, padded to 4 bytes. */
#define PIPL_U16(x) (unsigned char)((x) & 0xFF), (unsigned char)(((x) >> 8) & 0xFF)
/* Gives the lowest byte first: 0x01020304 becomes 04 03 02 01. The argument is evaluated four
   times, so it must have no side effects. */
#define PIPL_U32(x) \
  (unsigned char)((x) & 0xFF), (unsigned char)(((x) >> 8) & 0xFF), (unsigned char)(((x) >> 16) & 0xFF), \
      (unsigned char)(((uint32_t)(x) >> 24) & 0xFF)
/* PIPL_KEY('k', 'i', 'n', 'd') gives the bytes d, n, i, k. */
#define PIPL_KEY(a, b, c, d) (unsigned char)(d), (unsigned char)(c), (unsigned char)(b), (unsigned char)(a)
/* Gives only the 16-byte header of a property; the len bytes of its data must follow in the same
   initialiser. */
#define PIPL_PROP(a, b, c, d, len) '8', 'B', 'I', 'M', PIPL_KEY(a, b, c, d), PIPL_U32(0), PIPL_U32(len)

#ifdef __cplusplus
}
#endif

#endif

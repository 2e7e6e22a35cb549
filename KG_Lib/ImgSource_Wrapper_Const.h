#pragma once
// Names the wrapper looks for in the imaging engine's shared library.

// The library's file name, beside the program or in the build's engine folder.
inline constexpr const char* ImgSource_LibraryName = "_ISource50.so";
// Called before every release of the library.
inline constexpr const char* ImgSource_ExitExport = "_is5_Exit";
// Optional: the number of threads the next calls may use.
inline constexpr const char* ImgSource_ThreadsExport = "_is5_SetThreadCount";
// Optional: the program's wait pump, for long calls on the GUI thread.
inline constexpr const char* ImgSource_WaitPumpExport = "_is5_SetWaitPump";
// Optional: the program's vector level, which the library's kernels then keep to.
inline constexpr const char* ImgSource_VectorLevelExport = "_is5_SetVectorLevel";
// Optional: the least work of a band the program's tests set.
inline constexpr const char* ImgSource_BandFloorExport = "_is5_SetBandFloor";
// Optional: the program's allocator for the engine's large work blocks.
inline constexpr const char* ImgSource_AllocatorExport = "_is5_SetAllocator";

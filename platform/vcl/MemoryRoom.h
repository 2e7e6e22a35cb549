#pragma once
// Room in memory for big pictures. A picture buffer is made only where the system has room for
// it: a picture too large for the machine is refused with words a user can act on, instead of
// the kernel ending the program and its unsaved work with it.
#include <QtCore/QString>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/vcl/SysUtils.h"

KG_DECLARE_ERROR(EPictureTooLarge, EOutOfResources)

// The bytes the process may still take: the system's available memory, within the limits of
// the memory groups (cgroup v2) the process runs in; -1 when none of it can be read.
int64_t Memory_FreeBytes();
// Tests replace the reading; an empty function restores it.
void Memory_SetFreeBytesSource(std::function<int64_t()> Source);
// "The picture is too large for this computer's memory (it needs N GB, M GB are free)".
QString Memory_TooLargeText(int64_t Needed, int64_t Free);
// Gives the freed picture blocks kept for reuse back to the system; the bytes given.
size_t KG_ReleaseKeptPixels();
// Weighs a large buffer of Bytes as the picture blocks are weighed (from 64 MB, the kept blocks
// counting as free and given back when the room needs them): EPictureTooLarge when it cannot fit.
void KG_RequirePixelRoom(size_t Bytes);
// Asks for huge pages over the whole 2 MB pages of Bytes from At.
void KG_AdviseHugePages(void* At, size_t Bytes);
// Raises EPictureTooLarge when Bytes do not fit in the free memory with a margin to spare;
// Releasable (memory the caller can give back first) counts as free.
void Memory_Require(int64_t Bytes, int64_t Releasable = 0);

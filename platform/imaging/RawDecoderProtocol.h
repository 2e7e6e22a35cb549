#pragma once
// What the editor and its camera-raw decoder process say to each other. Camera raw files are
// decoded by LibRaw in a process of their own, so that a file that crashes or hangs the library
// costs only that process. A request travels over a local socket with two memory files: the
// file's bytes (read-only to the decoder) and an empty one the decoder fills with the preview
// and the picture. Plain structures only: both sides are built from this one header.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

// A sanitized build's decoder runs without its memory limit and its system-call filter: the
// sanitizers' runtime reserves terabytes of shadow memory and runs the symbolizer.
#if defined(__SANITIZE_ADDRESS__)
#define KG_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KG_SANITIZED 1
#endif
#endif

namespace RawDecoder {

constexpr uint32_t kMagic = 0x4B524432;  // "KRD2": the protocol's version as well
// The decoder's descriptor of its end of the socket.
constexpr int kSocketFd = 3;
// A decoder's limits are set once at its start, before its confinement, and never again: its
// arguments are the bytes of data it may hold (0: no limit) and, for tests only, kCallFilterAlone
// for a decoder confined by its call filter alone (as on a kernel without Landlock).
constexpr const char* kCallFilterAlone = "call-filter-alone";

// How far the decoder goes: identification only, the embedded preview taking the place of the
// picture when there is one, or the whole picture.
enum class TStop : uint32_t { AfterIdentify = 0, AfterPreview = 1, Never = 2 };

// Tests make the decoder fail the ways a damaged file can, and attempt after its confinement what
// a decoder taken over by a damaged file might (the reply's Text then says "allowed" or "refused").
enum class TTestHook : uint32_t {
  None = 0,
  Crash = 1,
  Hang = 2,
  Hog = 3,
  ShortReply = 4,
  // Attempts on the test's folder /tmp/kavro-raw-hook-<the editor's pid>/: a new file "made" there,
  // a change of the file "kept" there, a signal to the editor, a new process, tracing, the
  // resource limits of the editor or of the request's TestPid, raising its own limits.
  UringOpen = 5,
  UringSocket = 6,
  Call32 = 7,
  Mknod = 8,
  Chmod = 9,
  SetXattr = 10,
  KillParent = 11,
  Fork = 12,
  Clone = 13,
  Ptrace = 14,
  OpenForWriting = 15,
  OpenToReadCreating = 16,
  OpenToReadTruncating = 17,
  LimitsOfTheEditor = 18,
  LimitsOfAnother = 19,
  RaiseOwnLimits = 20,
};

// LibRaw's output settings, already read from the editor's options.
struct TOptions {
  int32_t HalfSize = 0;
  int32_t UseAutoWB = 0;
  int32_t UseCameraWB = 0;
  int32_t FourColorRGB = 0;
  int32_t UserQual = 3;
  float Bright = 1;
  float UserMul[4] = {0, 0, 0, 0};
  int32_t Highlight = 0;
  int32_t UserBlack = -1;
  int32_t FbddNoiseRd = 0;
  float Threshold = 0;
  double Aber[4] = {1, 1, 1, 1};
  int32_t NoAutoBright = 0;
};

struct TRequest {
  uint32_t Magic = kMagic;
  TStop Stop = TStop::Never;
  uint32_t WantPreview = 0;  // the embedded preview is read
  uint32_t HavePreview = 0;  // the caller already has one (from the metadata): AfterPreview stops anyway
  int32_t MaxSide = 0;       // the caller's size limits, checked before anything is allocated
  int64_t MaxPixels = 0;
  TTestHook TestHook = TTestHook::None;
  int32_t TestPid = 0;  // another process of the user, for LimitsOfAnother
  TOptions Options;
};

enum class TStatus : uint32_t {
  Ok = 0,
  LibRawError = 1,  // Code holds LibRaw's error code
  Failed = 2,       // Text says why
  BadSize = 3,      // the picture (Width x Height) is empty or above the limits
  OutOfMemory = 4,  // the decoder ran into its memory limit
};

enum class TPreviewKind : uint32_t { None = 0, Jpeg = 1, Bgr = 2 };

struct TReply {
  uint32_t Magic = kMagic;
  TStatus Status = TStatus::Ok;
  int32_t Code = 0;
  char Text[128] = {};
  // Identification.
  int32_t Width = 0;  // as the picture will come out, turned when the camera was
  int32_t Height = 0;
  char Make[64] = {};
  char Model[64] = {};
  float IsoSpeed = 0;
  float Aperture = 0;
  float Shutter = 0;
  // Where the output memory file holds the preview and the picture (bytes from Offset).
  TPreviewKind Preview = TPreviewKind::None;
  int32_t PreviewWidth = 0;
  int32_t PreviewHeight = 0;
  uint64_t PreviewOffset = 0;
  uint64_t PreviewBytes = 0;
  int32_t PictureWidth = 0;  // 0 when not decoded
  int32_t PictureHeight = 0;
  int32_t PictureColors = 0;  // 3 (blue, green, red) or 1 (grey), rows packed
  uint64_t PictureOffset = 0;
};

// Room for what the decoder hands back, one piece after the other.
class TSink {
 public:
  virtual ~TSink() = default;
  // Room for Bytes bytes; Offset receives where they lie. Throws std::bad_alloc when there is none.
  virtual uint8_t* Space(uint64_t bytes, uint64_t& offset) = 0;
};

// One request or reply on the socket, with room for the two memory files.
struct TMessage {
  TMessage(void* data, size_t size) : Io{data, size} {
    Header.msg_iov = &Io;
    Header.msg_iovlen = 1;
    Header.msg_control = Control;
    Header.msg_controllen = sizeof Control;
  }
  TMessage(const TMessage&) = delete;
  TMessage& operator=(const TMessage&) = delete;
  iovec Io;
  alignas(cmsghdr) char Control[CMSG_SPACE(2 * sizeof(int))] = {};
  msghdr Header{};
};

}  // namespace RawDecoder

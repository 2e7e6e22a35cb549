#pragma once
// The scanning component, over SANE: a source is chosen from the devices SANE lists (scanners,
// or cameras for the camera road), given a resolution, and each picture it delivers is handed
// to OnAcquireBitmap as a 24-bit bitmap.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class TBitmap;

enum TAcquireSource { ieTWAIN, ieWIA };

struct TScanDevice {
  QString Name;    // SANE's device name, what opens it
  QString Vendor;
  QString Model;
  QString Type;    // "flatbed scanner", "video camera", ...
};

class TImageEnIOScan {
 public:
  TImageEnIOScan();
  ~TImageEnIOScan();
  TImageEnIOScan(const TImageEnIOScan&) = delete;
  TImageEnIOScan& operator=(const TImageEnIOScan&) = delete;

  // The devices SANE finds; false with LastError set when SANE cannot start.
  bool ListDevices(std::vector<TScanDevice>& Devices);
  // The device list of that kind, a choice from it (the "Select Source" window), and the choice
  // kept as the selected source. False when cancelled or when there is nothing to choose (then
  // LastError says why).
  bool SelectSource(TAcquireSource Source);
  QString SelectedSource;
  // Dots per inch asked of the source; 0 leaves the source's own.
  int32_t XResolution = 0;
  int32_t YResolution = 0;
  // Scans from the selected source on a worker thread; the calling (GUI) thread keeps handling
  // its events meanwhile and gets OnProgress and OnAcquireBitmap. False with LastError set when
  // nothing was scanned, or with Cancelled set (and no error) after Cancel or the end of the
  // program's event loop: a cancelled scan delivers no picture, not even part of one.
  bool Acquire();
  // Asks a running scan to stop (sane_cancel); callable from the progress window's Cancel.
  void Cancel();
  bool Cancelled = false;
  void ResetParams();
  QString LastError;
  // Each picture scanned (24 bits).
  std::function<void(TBitmap& Bitmap)> OnAcquireBitmap;
  // 0..100 while a picture comes in.
  std::function<void(int32_t Percent)> OnProgress;

  // The source choice, answerable by tests: the devices offered and the index chosen (-1 none).
  static std::function<int(const std::vector<TScanDevice>& Devices)> ChooseSource;

 private:
  bool FInitialised = false;
  std::atomic<bool> FCancel{false};
  bool Init();
  // The part of a scan that runs on the worker: the picture, or LastError.
  bool Scan(TBitmap& Bitmap, std::atomic<int32_t>& Percent);
};

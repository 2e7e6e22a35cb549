/*
 * Finds scanners and cameras through SANE, lets the user pick one and reads a picture from it into
 * a 24-bit bitmap. SelectSource filters what ListDevices returns and stores the chosen device
 * name, which Acquire later needs. Acquire runs Scan on a worker thread and keeps an event loop
 * turning on the calling thread until the worker has finished. The two threads share the atomic
 * cancel flag, the atomic percentage and the done flag; LastError and the bitmap belong to the
 * worker until it is joined. Callbacks are made from the calling thread, so they may touch
 * widgets.
 */
#include "platform/imaging/ImageEnIOScan.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/vcl/Bitmap.h"
#include "platform/win/ModalForms.h"

namespace {

// Scans larger than what the decoders accept are refused before allocation.
constexpr int kMaxSide = 30000;
// A second limit beside the side length: a page 30000 pixels wide may have 16666 lines
// (499,980,000 pixels), but one more line goes over.
constexpr int64_t kMaxPixels = 500'000'000;

// SANE describes a device's type in free text, so the kind is found by looking for words in it,
// whatever their case. A type with none of these words counts as a scanner.
bool IsCamera(const TScanDevice& d) {
  const QString t = d.Type.toLower();
  return t.contains(QLatin1String("camera")) || t.contains(QLatin1String("video")) || t.contains(QLatin1String("webcam"));
}

// Returns the index into Devices, or -1 on Cancel. Rows are added in the order of Devices, so the
// list's row number is that index.
int ChooseInWindow(const std::vector<TScanDevice>& Devices) {
  // The form lives on the stack and owns its child widgets, so they go with it when the function
  // returns.
  QDialog form;
  form.setObjectName(QStringLiteral("TFormSelectSource"));
  form.setWindowTitle(QStringLiteral("Select Source"));
  auto* layout = new QVBoxLayout(&form);
  layout->addWidget(new QLabel(QStringLiteral("Sources:"), &form));
  auto* list = new QListWidget(&form);
  for (const TScanDevice& d : Devices)
    list->addItem(QStringLiteral("%1 %2 (%3)").arg(d.Vendor, d.Model, d.Name));
  list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &form);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &form, &QDialog::accept);
  if (ShowModalForm(form) != QDialog::Accepted) return -1;
  return list->currentRow();
}

// Sets the option named Name to Value dots per inch, whatever its type.
void SetResolution(SANE_Handle h, int32_t Value) {
  // Option 0 holds SANE's count of options, so the search starts at 1; a null descriptor marks the
  // end of the list.
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* o = sane_get_option_descriptor(h, i);
    if (!o) return;
    if (!o->name || std::strcmp(o->name, SANE_NAME_SCAN_RESOLUTION) != 0 || !SANE_OPTION_IS_SETTABLE(o->cap)) continue;
    // SANE's fixed type has 16 fraction bits, so 300 is sent as 300 * 65536 = 19660800, while an
    // integer option takes 300 as it is.
    SANE_Word w = o->type == SANE_TYPE_FIXED ? SANE_FIX(Value) : Value;
    if (o->type == SANE_TYPE_INT || o->type == SANE_TYPE_FIXED) sane_control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr);
    return;
  }
}

}  // namespace

std::function<int(const std::vector<TScanDevice>&)> TImageEnIOScan::ChooseSource = ChooseInWindow;

TImageEnIOScan::TImageEnIOScan() = default;

TImageEnIOScan::~TImageEnIOScan() {
  // sane_exit may only follow a successful sane_init, which FInitialised records.
  if (FInitialised) sane_exit();
}

// Starts SANE once per object, on first need. After a failure the flag stays false, so the next
// call tries again.
bool TImageEnIOScan::Init() {
  if (FInitialised) return true;
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) {
    LastError = QStringLiteral("The scanner library (SANE) could not be started.");
    return false;
  }
  FInitialised = true;
  return true;
}

bool TImageEnIOScan::ListDevices(std::vector<TScanDevice>& Devices) {
  Devices.clear();
  if (!Init()) return false;
  const SANE_Device** list = nullptr;
  // A failed listing counts as an empty one: SANE itself is running, and SelectSource then reports
  // that nothing was found.
  if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return true;
  for (int i = 0; list[i]; ++i)
    Devices.push_back({QString::fromUtf8(list[i]->name), QString::fromUtf8(list[i]->vendor),
                       QString::fromUtf8(list[i]->model), QString::fromUtf8(list[i]->type)});
  return true;
}

// ieWIA keeps the cameras, the other source kind everything else. SelectedSource changes only on a
// valid choice, so a cancelled window leaves the earlier source in place.
bool TImageEnIOScan::SelectSource(TAcquireSource Source) {
  LastError.clear();
  std::vector<TScanDevice> all;
  if (!ListDevices(all)) return false;
  std::vector<TScanDevice> devices;
  for (const TScanDevice& d : all)
    if (IsCamera(d) == (Source == ieWIA)) devices.push_back(d);
  if (devices.empty()) {
    LastError = Source == ieWIA ? QStringLiteral("No camera was found.") : QStringLiteral("No scanner was found.");
    return false;
  }
  const int chosen = ChooseSource ? ChooseSource(devices) : -1;
  // Also covers an index outside the offered list, since ChooseSource can be replaced.
  if (chosen < 0 || chosen >= int(devices.size())) return false;
  SelectedSource = devices[size_t(chosen)].Name;
  return true;
}

void TImageEnIOScan::ResetParams() {
  XResolution = YResolution = 0;
}

bool TImageEnIOScan::Acquire() {
  LastError.clear();
  Cancelled = false;
  // Cleared at the start, so a Cancel made before this call does not stop the new scan.
  FCancel = false;
  if (SelectedSource.isEmpty() || !Init()) {
    // When Init failed it has already given its own reason, which must not be overwritten.
    if (LastError.isEmpty()) LastError = QStringLiteral("No source is selected.");
    return false;
  }
  // A scan takes seconds to minutes: the window keeps painting and answering (its Cancel above
  // all) while the worker reads.
  TBitmap bitmap;
  // -1 means that no percentage is known yet; it stays so when the source does not tell its number
  // of lines.
  std::atomic<int32_t> percent{-1};
  std::atomic<bool> done{false};
  QEventLoop loop;
  bool ok = false;
  std::thread worker([&] {
    // An exception that left the thread function would end the program, so it becomes an error
    // text and ok stays false.
    try {
      ok = Scan(bitmap, percent);
    } catch (const std::exception& e) {
      LastError = QString::fromUtf8(e.what());
    }
    done = true;
    // Queued, so that quit runs inside the loop on the calling thread. If the worker ends between
    // the check of done and exec, the waiting event still ends the loop; a direct quit before exec
    // would be lost.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  QTimer progress;
  int32_t shown = -1;
  // The timer polls the percentage on the calling thread and reports it just when it has changed,
  // however often the worker writes it.
  QObject::connect(&progress, &QTimer::timeout, &loop, [&] {
    const int32_t p = percent;
    if (p != shown && p >= 0 && OnProgress) OnProgress(shown = p);
  });
  progress.start(50);
  if (!done) loop.exec();
  // The loop also ends when the program's loop is told to end: the scan is then stopped too.
  if (!done) FCancel = true;
  // From here on ok, LastError and bitmap can be read without a lock. The join must also come
  // before these locals go out of scope, because the worker holds references to them.
  worker.join();
  progress.stop();
  // Tested before ok: a cancel that comes after the last byte was read still drops the finished
  // picture.
  if (FCancel) {
    Cancelled = true;
    LastError.clear();
    return false;
  }
  if (!ok) return false;
  if (OnProgress) OnProgress(100);
  // The bitmap is a local of this call, so the receiver has to copy or take its contents before
  // returning.
  if (OnAcquireBitmap) OnAcquireBitmap(bitmap);
  return true;
}

void TImageEnIOScan::Cancel() { FCancel = true; }

bool TImageEnIOScan::Scan(TBitmap& Bitmap, std::atomic<int32_t>& Percent) {
  SANE_Handle h = nullptr;
  if (sane_open(SelectedSource.toUtf8().constData(), &h) != SANE_STATUS_GOOD || !h) {
    LastError = QStringLiteral("The source \"%1\" could not be opened.").arg(SelectedSource);
    return false;
  }
  // Ends the scan and closes the device on each way out below, including exceptions; sane_cancel
  // comes first because the handle is invalid after sane_close.
  struct TClose {
    SANE_Handle H;
    ~TClose() {
      sane_cancel(H);
      sane_close(H);
    }
  } closer{h};
  // Has to come before sane_start, since the options set the size of the picture that follows.
  if (XResolution > 0) SetResolution(h, XResolution);
  if (FCancel) return false;
  if (sane_start(h) != SANE_STATUS_GOOD) {
    LastError = QStringLiteral("The source did not start scanning.");
    return false;
  }
  SANE_Parameters p{};
  // Asked after sane_start, because SANE's parameters are just an estimate before it.
  if (sane_get_parameters(h, &p) != SANE_STATUS_GOOD) {
    LastError = QStringLiteral("The source gave no picture format.");
    return false;
  }
  const bool rgb = p.format == SANE_FRAME_RGB;
  const bool gray = p.format == SANE_FRAME_GRAY;
  if ((!rgb && !gray) || (p.depth != 1 && p.depth != 8 && p.depth != 16) || (rgb && p.depth == 1) ||
      p.pixels_per_line <= 0 || p.pixels_per_line > kMaxSide || p.bytes_per_line <= 0 || p.lines > kMaxSide) {
    LastError = QStringLiteral("The source sends a picture format the editor cannot read.");
    return false;
  }
  const int width = p.pixels_per_line;
  const int bpl = p.bytes_per_line;
  // Lines may be unknown (-1) for hand-held sources: read until the end, within the cap.
  QByteArray data;
  const int64_t expected = p.lines > 0 ? int64_t(p.lines) * bpl : 0;
  if (expected > 0) data.reserve(qsizetype(expected));
  std::vector<SANE_Byte> buffer(65536);
  for (;;) {
    // The scanner stops at once; what came so far is dropped with the buffer.
    if (FCancel) return false;
    SANE_Int got = 0;
    const SANE_Status s = sane_read(h, buffer.data(), SANE_Int(buffer.size()), &got);
    if (s == SANE_STATUS_EOF) break;
    if (s != SANE_STATUS_GOOD) {
      LastError = QStringLiteral("Scanning stopped: %1").arg(QString::fromUtf8(sane_strstatus(s)));
      return false;
    }
    // A read may end in the middle of a line, so the bytes are gathered first and cut into lines
    // afterwards.
    data.append(reinterpret_cast<const char*>(buffer.data()), got);
    if (data.size() / bpl > kMaxSide || int64_t(data.size() / bpl) * width > kMaxPixels) {
      LastError = QStringLiteral("The scanned picture is too large.");
      return false;
    }
    if (expected > 0) Percent = int32_t(std::min<int64_t>(100, data.size() * 100 / expected));
  }
  // The division drops an incomplete last line, so the rows below lie wholly within data.
  const int lines = int(data.size() / bpl);
  if (lines <= 0) {
    LastError = QStringLiteral("The source sent no picture.");
    return false;
  }
  Bitmap.SetPixelFormat(pf24bit);
  Bitmap.SetSize(width, lines);
  const auto* src = reinterpret_cast<const uint8_t*>(data.constData());
  for (int y = 0; y < lines; ++y) {
    // Rows are stepped by bytes_per_line, not by width, as a source may pad its lines.
    const uint8_t* row = src + int64_t(y) * bpl;
    auto* out = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    for (int x = 0; x < width; ++x) {
      uint8_t r, g, b;
      if (p.depth == 1) {
        // SANE's line art: a set bit is black.
        r = g = b = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      } else if (p.depth == 8) {
        if (rgb) r = row[x * 3], g = row[x * 3 + 1], b = row[x * 3 + 2];
        else r = g = b = row[x];
      } else {
        // 16 bits in the machine's byte order: the high byte.
        const auto* w16 = reinterpret_cast<const uint16_t*>(row);
        if (rgb) r = uint8_t(w16[x * 3] >> 8), g = uint8_t(w16[x * 3 + 1] >> 8), b = uint8_t(w16[x * 3 + 2] >> 8);
        else r = g = b = uint8_t(w16[x] >> 8);
      }
      // The bitmap stores blue first, while SANE sends red first.
      out[x * 3] = b;
      out[x * 3 + 1] = g;
      out[x * 3 + 2] = r;
    }
  }
  return true;
}

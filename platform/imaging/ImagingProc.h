#pragma once
// Stand-in for the imaging pack's image processor: operations that work in place on the bitmap
// the processor is attached to.
class TBitmap;

class TImageEnProc {
 public:
  explicit TImageEnProc(TBitmap* bitmap = nullptr) : AttachedBitmap(bitmap) {}

  TBitmap* AttachedBitmap = nullptr;  // not owned

  // Automatic histogram equalisation: each colour channel (the grey byte of 8-bit pictures) is
  // remapped through its cumulative histogram so that its levels spread evenly over 0..255.
  // The fourth byte of 32-bit pictures is left as it is; other formats are left unchanged.
  void HistAutoEqualize();
};

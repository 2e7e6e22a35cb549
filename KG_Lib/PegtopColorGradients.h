#pragma once
// Colour gradients: colour keys and opacity keys over one position axis (0..999), each side with
// its interpolation, repeat frequency, smoothness and noise; their 256-entry tables, their files
// and their drawing in 13 shapes.
#include <QtCore/QString>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/vcl/Types.h"

class TStream;
class TCanvas;
class TChunkWriter;
class TChunkReader;
struct TChunkRule;

enum TPegtopColorGradientOption : uint8_t { pgoReverse, pgoSymmetrical, pgoIgnoreOpacity, pgoIgnoreNoise };
// A set of options: bit 1 << option.
using TPegtopColorGradientOptions = uint8_t;
constexpr TPegtopColorGradientOptions PegtopOptions(std::initializer_list<TPegtopColorGradientOption> options) {
  TPegtopColorGradientOptions set = 0;
  for (auto o : options) set = TPegtopColorGradientOptions(set | (1u << o));
  return set;
}
constexpr bool InOptions(TPegtopColorGradientOptions set, TPegtopColorGradientOption o) { return (set >> o) & 1u; }

enum TPegtopColorGradientMode : uint8_t { pgmRGB = 0, pgmHSB = 1 };

using TPegtopColorArray = std::vector<int32_t>;
using TPegtopOpacityArray = std::vector<int32_t>;
using TPegtopNoiseArray = std::vector<int32_t>;

// Change codes, collected as a byte set on their way up to the gradient.
enum : uint8_t {
  pgcName = 1,          // name or seamless flag
  pgcDefinition = 2,    // frequency, smoothness, mode or a whole key list assigned
  pgcKeyList = 4,       // keys added, removed or cleared
  pgcKeyPosition = 8,   // a key moved: the list must be re-sorted
  pgcKeyValue = 16,     // colour, opacity or enabled flag
  pgcNoise = 32,
};

// Positions are thousandths of the gradient's length; 1000 is stored as 999.
constexpr int32_t PegtopMaxPosition = 999;

class TPegtopGradientKeyList;
class TPegtopColorGradientDefinition;
class TPegtopCustomColorGradient;

class TPegtopGradientKey {
 public:
  explicit TPegtopGradientKey(TPegtopGradientKeyList* list) : FList(list) {}
  virtual ~TPegtopGradientKey() = default;
  TPegtopGradientKey(const TPegtopGradientKey&) = delete;
  TPegtopGradientKey& operator=(const TPegtopGradientKey&) = delete;

  // Copies Position (and Color or Opacity from a key of the same kind), then notifies code 24.
  virtual void Assign(const TPegtopGradientKey& source);
  virtual void WriteChunk(TChunkWriter& writer) const = 0;

  TPegtopGradientKeyList* List() const { return FList; }
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t value);  // clamped to 0..999
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);

 protected:
  void Changed(uint8_t code);

 private:
  friend class TPegtopGradientKeyList;
  TPegtopGradientKeyList* FList;
  int32_t FPosition = 0;
  bool FEnabled = true;
};

class TPegtopColorKey : public TPegtopGradientKey {
 public:
  using TPegtopGradientKey::TPegtopGradientKey;
  void Assign(const TPegtopGradientKey& source) override;
  void WriteChunk(TChunkWriter& writer) const override;
  TColor Color() const { return FColor; }
  void SetColor(TColor value);

 private:
  TColor FColor = clBlack;
};

class TPegtopOpacityKey : public TPegtopGradientKey {
 public:
  using TPegtopGradientKey::TPegtopGradientKey;
  void Assign(const TPegtopGradientKey& source) override;
  void WriteChunk(TChunkWriter& writer) const override;
  int32_t Opacity() const { return FOpacity; }
  void SetOpacity(int32_t value);  // not clamped

 private:
  int32_t FOpacity = 255;
};

class TPegtopGradientKeyList {
 public:
  // Definition may be null: a free-standing list (scratch space) that reports nowhere.
  explicit TPegtopGradientKeyList(TPegtopColorGradientDefinition* definition) : FDefinition(definition) {}
  virtual ~TPegtopGradientKeyList() = default;
  TPegtopGradientKeyList(const TPegtopGradientKeyList&) = delete;
  TPegtopGradientKeyList& operator=(const TPegtopGradientKeyList&) = delete;

  // Clears the list and gives the rule that reads this list's key chunks.
  virtual TChunkRule DefineKeyChunks() = 0;
  virtual void ReadKeyChunk(const uint8_t* record) = 0;
  virtual TPegtopGradientKey* AddKey() = 0;
  virtual void BlendKey(TPegtopGradientKey& key, const TPegtopGradientKey& previous, const TPegtopGradientKey& next,
                        int32_t amount) = 0;
  virtual void AppendKeys(const TPegtopGradientKeyList& source);
  // A free-standing list of the same kind.
  virtual std::unique_ptr<TPegtopGradientKeyList> CreateFreeList() const = 0;

  TPegtopColorGradientDefinition* Definition() const { return FDefinition; }
  int32_t Count() const { return int32_t(FKeys.size()); }
  TPegtopGradientKey* Key(int32_t index) const;
  int32_t IndexOf(const TPegtopGradientKey* key) const;
  // Takes the key out of the list and returns its former index (-1 when it is not in the list).
  // The key goes to Taken when given, otherwise it is disposed of.
  int32_t Remove(TPegtopGradientKey* key, std::unique_ptr<TPegtopGradientKey>* taken = nullptr);
  void Clear();
  void AssignKeys(const TPegtopGradientKeyList& source);
  void SpreadEvenly();
  void Reverse();
  void Blur(int32_t amount);

  void BeginUpdate();
  void EndUpdate();
  void Change(uint8_t code);
  // Ascending positions; keys on one position keep their order.
  void SortKeys();
  bool Seamless() const;
  uint8_t PendingChanges = 0;

 protected:
  TPegtopGradientKey* Append(std::unique_ptr<TPegtopGradientKey> key);
  std::vector<std::unique_ptr<TPegtopGradientKey>> FKeys;

 private:
  TPegtopColorGradientDefinition* FDefinition;
};

// What the colour and the opacity key lists share: keys of one type, made, found and copied alike.
template <class TKey, class TList>
class TPegtopGradientKeyListOf : public TPegtopGradientKeyList {
 public:
  using TPegtopGradientKeyList::TPegtopGradientKeyList;
  TPegtopGradientKey* AddKey() override { return Add(); }
  std::unique_ptr<TPegtopGradientKeyList> CreateFreeList() const override { return std::make_unique<TList>(nullptr); }

  // Null when the index is outside 0..Count-1.
  TKey* Keys(int32_t index) const { return static_cast<TKey*>(Key(index)); }
  // A new key at position 0 with the key's defaults (a colour key black, enabled).
  TKey* Add() { return static_cast<TKey*>(Append(std::make_unique<TKey>(this))); }
};

class TPegtopGradientColorKeyList : public TPegtopGradientKeyListOf<TPegtopColorKey, TPegtopGradientColorKeyList> {
 public:
  using TPegtopGradientKeyListOf::TPegtopGradientKeyListOf;
  TChunkRule DefineKeyChunks() override;
  void ReadKeyChunk(const uint8_t* record) override;
  void BlendKey(TPegtopGradientKey& key, const TPegtopGradientKey& previous, const TPegtopGradientKey& next,
                int32_t amount) override;

  // Evenly spaced keys from Colors[0..High].
  void SetEvenColors(const TColor* colors, int32_t high);
  // Channels 0..2: hue, saturation or brightness of Value; 3..5: its red, green or blue byte.
  void SetChannel(TColor value, int32_t channel);
};

class TPegtopGradientOpacityKeyList
    : public TPegtopGradientKeyListOf<TPegtopOpacityKey, TPegtopGradientOpacityKeyList> {
 public:
  using TPegtopGradientKeyListOf::TPegtopGradientKeyListOf;
  TChunkRule DefineKeyChunks() override;
  void ReadKeyChunk(const uint8_t* record) override;
  void BlendKey(TPegtopGradientKey& key, const TPegtopGradientKey& previous, const TPegtopGradientKey& next,
                int32_t amount) override;

  void SetEvenOpacities(const int32_t* opacities, int32_t high);
};

class TPegtopColorGradientNoise {
 public:
  explicit TPegtopColorGradientNoise(TPegtopColorGradientDefinition* definition) : FDefinition(definition) {}
  virtual ~TPegtopColorGradientNoise() = default;
  TPegtopColorGradientNoise(const TPegtopColorGradientNoise&) = delete;
  TPegtopColorGradientNoise& operator=(const TPegtopColorGradientNoise&) = delete;

  virtual void Assign(const TPegtopColorGradientNoise& source);
  virtual void ResetDefaults();
  virtual void WriteChunks(TChunkWriter& writer) const = 0;
  // The rule of the noise container ("CNOI" or "ONOI").
  virtual TChunkRule ChunkRule() = 0;

  TPegtopColorGradientDefinition* Definition() const { return FDefinition; }
  int32_t Strength() const { return FStrength; }
  void SetStrength(int32_t value);      // 0..255
  int32_t Frequency() const { return FFrequency; }
  void SetFrequency(int32_t value);     // 1..10
  int32_t Roughness() const { return FRoughness; }
  void SetRoughness(int32_t value);     // 0..255
  int32_t RandomKey() const { return FRandomKey; }
  void SetRandomKey(int32_t value);     // mod 1000000, sign kept

  // Fills Values (its length is the resolution) with noise 0..65280. Channel picks an independent
  // sequence: 0..2 for the colour channels, 4 for opacity.
  void Generate(TPegtopNoiseArray& values, int32_t channel, int32_t repetitions) const;

 protected:
  void Changed();
  // Strength, Frequency, Roughness and RandomKey, the first four fields of both noise records.
  void ReadCommonFields(const int32_t* fields);
  // Stores V and reports a change when it differs.
  void Store(int32_t& field, int32_t v);
  // Setters of a Min/Max pair: Min never above Max.
  void StoreMin(int32_t& mn, int32_t& mx, int32_t v);
  void StoreMax(int32_t& mn, int32_t& mx, int32_t v);

 private:
  TPegtopColorGradientDefinition* FDefinition;
  int32_t FStrength = 0;
  int32_t FFrequency = 2;
  int32_t FRoughness = 128;
  int32_t FRandomKey = 0;
};

class TPegtopColorGradientColorNoise : public TPegtopColorGradientNoise {
 public:
  using TPegtopColorGradientNoise::TPegtopColorGradientNoise;
  void Assign(const TPegtopColorGradientNoise& source) override;
  void ResetDefaults() override;
  void WriteChunks(TChunkWriter& writer) const override;
  TChunkRule ChunkRule() override;

  int32_t RedMin() const { return FRedMin; }
  int32_t RedMax() const { return FRedMax; }
  int32_t GreenMin() const { return FGreenMin; }
  int32_t GreenMax() const { return FGreenMax; }
  int32_t BlueMin() const { return FBlueMin; }
  int32_t BlueMax() const { return FBlueMax; }
  int32_t HueAvg() const { return FHueAvg; }
  int32_t HueRange() const { return FHueRange; }
  int32_t SaturationMin() const { return FSaturationMin; }
  int32_t SaturationMax() const { return FSaturationMax; }
  int32_t BrightnessMin() const { return FBrightnessMin; }
  int32_t BrightnessMax() const { return FBrightnessMax; }
  void SetRedMin(int32_t v);
  void SetRedMax(int32_t v);
  void SetGreenMin(int32_t v);
  void SetGreenMax(int32_t v);
  void SetBlueMin(int32_t v);
  void SetBlueMax(int32_t v);
  void SetHueAvg(int32_t v);         // low 16 bits kept
  void SetHueRange(int32_t v);       // 0..65536
  void SetSaturationMin(int32_t v);  // 0..65536
  void SetSaturationMax(int32_t v);
  void SetBrightnessMin(int32_t v);
  void SetBrightnessMax(int32_t v);

 private:
  int32_t FRedMin = 0, FRedMax = 255, FGreenMin = 0, FGreenMax = 255, FBlueMin = 0, FBlueMax = 255;
  int32_t FHueAvg = 0, FHueRange = 65536;
  int32_t FSaturationMin = 0, FSaturationMax = 65536, FBrightnessMin = 0, FBrightnessMax = 65536;
};

class TPegtopColorGradientOpacityNoise : public TPegtopColorGradientNoise {
 public:
  using TPegtopColorGradientNoise::TPegtopColorGradientNoise;
  void Assign(const TPegtopColorGradientNoise& source) override;
  void ResetDefaults() override;
  void WriteChunks(TChunkWriter& writer) const override;
  TChunkRule ChunkRule() override;

  int32_t OpacityMin() const { return FOpacityMin; }
  int32_t OpacityMax() const { return FOpacityMax; }
  void SetOpacityMin(int32_t v);
  void SetOpacityMax(int32_t v);

 private:
  int32_t FOpacityMin = 0, FOpacityMax = 255;
};

class TPegtopColorGradientDefinition {
 public:
  TPegtopColorGradientDefinition(TPegtopCustomColorGradient* gradient, std::unique_ptr<TPegtopGradientKeyList> keys);
  virtual ~TPegtopColorGradientDefinition() = default;
  TPegtopColorGradientDefinition(const TPegtopColorGradientDefinition&) = delete;
  TPegtopColorGradientDefinition& operator=(const TPegtopColorGradientDefinition&) = delete;

  // Inside an update bracket: Frequency and Smoothness (code 2), then the keys.
  virtual void Assign(const TPegtopColorGradientDefinition& source);
  virtual void WriteChunks(TChunkWriter& writer) const = 0;
  // The rule of the definition container ("CDEF" or "ODEF").
  virtual TChunkRule ChunkRule() = 0;

  TPegtopCustomColorGradient* Gradient() const { return FGradient; }
  TPegtopGradientKeyList& KeyList() const { return *FKeys; }
  int32_t Frequency() const { return FFrequency; }
  void SetFrequency(int32_t value);   // 1..10
  int32_t Smoothness() const { return FSmoothness; }
  void SetSmoothness(int32_t value);  // 0..255

  void Change(uint8_t code);
  void BeginUpdate();
  void EndUpdate();

 protected:
  void WriteKeys(TChunkWriter& writer) const;
  TChunkRule KeysRule();

 private:
  TPegtopCustomColorGradient* FGradient;
  std::unique_ptr<TPegtopGradientKeyList> FKeys;
  int32_t FFrequency = 1;
  int32_t FSmoothness = 0;
};

class TPegtopColorGradientColor : public TPegtopColorGradientDefinition {
 public:
  explicit TPegtopColorGradientColor(TPegtopCustomColorGradient* gradient);
  void Assign(const TPegtopColorGradientDefinition& source) override;
  void WriteChunks(TChunkWriter& writer) const override;
  TChunkRule ChunkRule() override;

  TPegtopColorGradientMode Mode() const { return FMode; }
  void SetMode(TPegtopColorGradientMode value);
  TPegtopColorGradientColorNoise& Noise() { return FNoise; }
  const TPegtopColorGradientColorNoise& Noise() const { return FNoise; }
  void SetNoise(const TPegtopColorGradientColorNoise& value) { FNoise.Assign(value); }
  TPegtopGradientColorKeyList& Keys() const { return static_cast<TPegtopGradientColorKeyList&>(KeyList()); }
  void SetKeys(const TPegtopGradientColorKeyList& value) { Keys().AssignKeys(value); }

  // Fills the existing Values (its length decides the resolution), in TColor byte order or in the
  // B, G, R order of 32-bit rows.
  void GetColors(TPegtopColorArray& values, TPegtopColorGradientOptions options, bool pixelOrder,
                 int32_t repetitions) const;

 private:
  TPegtopColorGradientMode FMode = pgmRGB;
  TPegtopColorGradientColorNoise FNoise{this};
};

class TPegtopColorGradientOpacity : public TPegtopColorGradientDefinition {
 public:
  explicit TPegtopColorGradientOpacity(TPegtopCustomColorGradient* gradient);
  void Assign(const TPegtopColorGradientDefinition& source) override;
  void WriteChunks(TChunkWriter& writer) const override;
  TChunkRule ChunkRule() override;

  TPegtopColorGradientOpacityNoise& Noise() { return FNoise; }
  const TPegtopColorGradientOpacityNoise& Noise() const { return FNoise; }
  void SetNoise(const TPegtopColorGradientOpacityNoise& value) { FNoise.Assign(value); }
  TPegtopGradientOpacityKeyList& Keys() const { return static_cast<TPegtopGradientOpacityKeyList&>(KeyList()); }
  void SetKeys(const TPegtopGradientOpacityKeyList& value) { Keys().AssignKeys(value); }

  // Entries 0..Scale.
  void GetOpacities(TPegtopOpacityArray& values, TPegtopColorGradientOptions options, int32_t repetitions,
                    int32_t scale) const;

 private:
  TPegtopColorGradientOpacityNoise FNoise{this};
};

class TPegtopCustomColorGradient {
 public:
  using TListenerMethod = std::function<void(TPegtopCustomColorGradient* sender)>;

  // Colour keys evenly spread from Colors[0..High]; opacity 255 at 0 and at 999.
  TPegtopCustomColorGradient(const TColor* colors, int32_t high);
  virtual ~TPegtopCustomColorGradient();
  TPegtopCustomColorGradient(const TPegtopCustomColorGradient&) = delete;
  TPegtopCustomColorGradient& operator=(const TPegtopCustomColorGradient&) = delete;

  // Inside one update bracket: Name (not cut), Seamless, Color and Opacity.
  virtual void Assign(const TPegtopCustomColorGradient& source);

  const QString& Name() const { return FName; }
  void SetName(const QString& value);  // cut to 31 characters
  bool Seamless() const { return FSeamless; }
  void SetSeamless(bool value);
  TPegtopColorGradientColor& Color() { return *FColor; }
  const TPegtopColorGradientColor& Color() const { return *FColor; }
  void SetColor(const TPegtopColorGradientColor& value) { FColor->Assign(value); }
  TPegtopColorGradientOpacity& Opacity() { return *FOpacity; }
  const TPegtopColorGradientOpacity& Opacity() const { return *FOpacity; }
  void SetOpacity(const TPegtopColorGradientOpacity& value) { FOpacity->Assign(value); }
  int32_t UpdateCount() const { return FUpdateCount; }
  uint8_t PendingChanges = 0;

  void BeginUpdate() { ++FUpdateCount; }
  // Always ends in Change, so closing the outermost bracket notifies even when nothing changed.
  void EndUpdate();
  void Change(uint8_t code);

  // Listeners are told of every completed change, in the order they were added. Method and
  // object identify a listener for RemoveListener.
  template <class T>
  void AddListener(void (T::*method)(TPegtopCustomColorGradient*), T* object) {
    AddListenerRecord(object, MethodKey(method), [method, object](TPegtopCustomColorGradient* g) { (object->*method)(g); });
  }
  template <class T>
  void RemoveListener(void (T::*method)(TPegtopCustomColorGradient*), T* object) {
    RemoveListenerRecords(object, MethodKey(method));
  }
  void NotifyListeners();
  int32_t ListenerCount() const { return int32_t(FListeners.size()); }

  std::function<void(TPegtopCustomColorGradient* sender)> OnChange;

  // Files and streams. Reading never leaves a half-read gradient behind: a damaged stream raises
  // EStreamError and the gradient keeps every value it had.
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream, int32_t index);
  void SaveToFile(const QString& fileName);
  void LoadFromFile(const QString& fileName, int32_t index);
  // Reads an "XGRD" body of Size bytes into this gradient (for the gradient list); false on damage,
  // with this gradient possibly half-read. Positions and opacities are limited to their ranges.
  bool ReadChunkBody(TChunkReader& reader, int64_t size);

  // Drawing into 32-bit rows (B, G, R, A): Row0 is the address of row 0, RowDistance the signed
  // byte distance between rows, Rect the pixels to paint, Start and End in the same coordinates.
  void DrawRows(uint8_t* row0, int64_t rowDistance, const TRect& rect, TPoint start, TPoint end, int32_t style,
                TPegtopColorGradientOptions options, int32_t repetitions, uint8_t alpha) const;
  void DrawRowsDithered(uint8_t* row0, int64_t rowDistance, const TRect& rect, TPoint start, TPoint end,
                        int32_t style, TPegtopColorGradientOptions options, int32_t repetitions, uint8_t alpha) const;
  void DrawRowsAlphaDithered(uint8_t* row0, int64_t rowDistance, const TRect& rect, TPoint start, TPoint end,
                             int32_t style, TPegtopColorGradientOptions options, int32_t repetitions,
                             uint8_t alpha) const;
  void DrawRowsBlended(int32_t blendMode, uint8_t* row0, int64_t rowDistance, const TRect& rect, TPoint start,
                       TPoint end, int32_t style, TPegtopColorGradientOptions options, int32_t repetitions,
                       uint8_t alpha) const;
  void DrawRowsBlendedDithered(int32_t blendMode, uint8_t* row0, int64_t rowDistance, const TRect& rect,
                               TPoint start, TPoint end, int32_t style, TPegtopColorGradientOptions options,
                               int32_t repetitions, uint8_t alpha) const;
  // The opaque rule on a canvas inside Rect (Start and End in the canvas's coordinates).
  void Draw(TCanvas& canvas, const TRect& rect, TPoint start, TPoint end, int32_t style, bool dither,
            TPegtopColorGradientOptions options, int32_t repetitions) const;
  // The blended rule over what the canvas shows inside Rect.
  void DrawBlended(int32_t blendMode, TCanvas& canvas, const TRect& rect, TPoint start, TPoint end, int32_t style,
                   bool dither, TPegtopColorGradientOptions options, int32_t repetitions) const;

 protected:
  // Removes and re-adds a listener by identity without a template (for subclasses).
  void AddListenerRecord(const void* object, std::vector<unsigned char> method, TListenerMethod call);
  void RemoveListenerRecords(const void* object, const std::vector<unsigned char>& method);

 private:
  template <class M>
  static std::vector<unsigned char> MethodKey(M method) {
    std::vector<unsigned char> key(sizeof method);
    std::memcpy(key.data(), &method, sizeof method);
    return key;
  }
  struct TPegtopNotifyListener {
    const void* Object;
    std::vector<unsigned char> Method;
    TListenerMethod Call;
    std::shared_ptr<bool> Registered;
  };
  void ReadOldStream(TStream& stream);
  void LoadFromXGRD(TStream& stream);
  template <class Rule>
  void Render(uint8_t* row0, int64_t rowDistance, const TRect& rect, TPoint start, TPoint end, int32_t style,
              bool dither, TPegtopColorGradientOptions options, int32_t repetitions, uint8_t alpha,
              Rule& rule) const;

  QString FName;
  bool FSeamless = false;
  std::unique_ptr<TPegtopColorGradientColor> FColor;
  std::unique_ptr<TPegtopColorGradientOpacity> FOpacity;
  int32_t FUpdateCount = 0;
  std::vector<TPegtopNotifyListener> FListeners;
};

class TPegtopColorGradient : public TPegtopCustomColorGradient {
 public:
  using TPegtopCustomColorGradient::TPegtopCustomColorGradient;
};

// The text of the error every damaged gradient stream raises.
extern const char* const PegtopGradientInvalidText;

// Gradient and list names in files: a length byte and at most 31 bytes (UTF-8, cut on a character
// boundary; names that are not UTF-8 read as Windows-1252).
void PegtopWriteShortName(uint8_t* record, const QString& name);
QString PegtopReadShortName(const uint8_t* record);

// The gradient model: keys, key lists, noise settings, definitions, and change propagation.
#include "KG_Lib/PegtopColorGradients.h"

#include <algorithm>

#include "platform/vcl/ChunkFiles.h"
#include "platform/vcl/ColorUtils.h"
#include "platform/vcl/SysUtils.h"

namespace {
constexpr int32_t MaxNameLength = 31;
int32_t ClampPosition(int32_t v) { return std::clamp(v, 0, PegtopMaxPosition); }

// Replaces the list by High+1 evenly spaced keys (one key at 0 when High = 0).
template <class List, class SetValue>
void SetEven(List& list, int32_t high, SetValue setValue) {
  // The bracket hides the emptied and half-filled list from listeners and holds back sorting. A
  // negative high just leaves the list empty.
  list.BeginUpdate();
  list.Clear();
  if (high > 0) {
    for (int32_t i = 0; i <= high; ++i) {
      auto* k = list.Add();
      // Integer division: high = 3 gives 0, 333, 666 and 1000, and SetPosition then clamps to
      // PegtopMaxPosition.
      k->SetPosition(i * 1000 / high);
      setValue(k, i);
    }
  } else if (high == 0) {
    setValue(list.Add(), 0);
  }
  list.EndUpdate();
}
}  // namespace

// ---- keys ----

void TPegtopGradientKey::Changed(uint8_t code) {
  // A key that Remove has handed out has no list; its setters still work but report to nobody.
  if (FList) FList->Change(code);
}

void TPegtopGradientKey::SetPosition(int32_t value) {
  // Clamping comes before the comparison, so an out-of-range value that lands on the present
  // position reports nothing.
  value = ClampPosition(value);
  if (value == FPosition) return;
  FPosition = value;
  Changed(pgcKeyPosition);
}

void TPegtopGradientKey::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Changed(pgcKeyValue);
}

void TPegtopGradientKey::Assign(const TPegtopGradientKey& source) {
  FPosition = source.FPosition;
  // Reports both codes without comparing; the position code is what makes the owning gradient sort
  // the list again.
  Changed(pgcKeyPosition | pgcKeyValue);
}

void TPegtopColorKey::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Changed(pgcKeyValue);
}

void TPegtopColorKey::Assign(const TPegtopGradientKey& source) {
  // The colour goes in before the base call because that call reports the change. A source of
  // another key kind gives only its position.
  if (auto* c = dynamic_cast<const TPegtopColorKey*>(&source)) FColor = c->FColor;
  TPegtopGradientKey::Assign(source);
}

void TPegtopOpacityKey::SetOpacity(int32_t value) {
  if (value == FOpacity) return;
  FOpacity = value;
  Changed(pgcKeyValue);
}

void TPegtopOpacityKey::Assign(const TPegtopGradientKey& source) {
  if (auto* o = dynamic_cast<const TPegtopOpacityKey*>(&source)) FOpacity = o->FOpacity;
  TPegtopGradientKey::Assign(source);
}

// ---- key lists ----

TPegtopGradientKey* TPegtopGradientKeyList::Key(int32_t index) const {
  return index >= 0 && index < Count() ? FKeys[size_t(index)].get() : nullptr;
}

int32_t TPegtopGradientKeyList::IndexOf(const TPegtopGradientKey* key) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (FKeys[size_t(i)].get() == key) return i;
  return -1;
}

TPegtopGradientKey* TPegtopGradientKeyList::Append(std::unique_ptr<TPegtopGradientKey> key) {
  FKeys.push_back(std::move(key));
  Change(pgcKeyList);
  // The pgcKeyList code does not cause a sort, so the new key is still the last one here.
  return FKeys.back().get();
}

int32_t TPegtopGradientKeyList::Remove(TPegtopGradientKey* key, std::unique_ptr<TPegtopGradientKey>* taken) {
  const int32_t index = IndexOf(key);
  if (index < 0) return -1;
  std::unique_ptr<TPegtopGradientKey> owned = std::move(FKeys[size_t(index)]);
  FKeys.erase(FKeys.begin() + index);
  // Detached before it is handed over, so later edits to the key no longer reach this list.
  owned->FList = nullptr;
  if (taken) *taken = std::move(owned);
  // When the caller does not take the key, it lives until this method returns, so listeners run
  // before it is destroyed.
  Change(pgcKeyList);
  return index;
}

void TPegtopGradientKeyList::Clear() {
  FKeys.clear();
  Change(pgcKeyList);
}

void TPegtopGradientKeyList::AppendKeys(const TPegtopGradientKeyList& source) {
  BeginUpdate();
  // The source must be a different list: the loop walks its vector while AddKey grows this one.
  for (const auto& k : source.FKeys) AddKey()->Assign(*k);
  EndUpdate();
}

void TPegtopGradientKeyList::AssignKeys(const TPegtopGradientKeyList& source) {
  // Without this test, Clear would destroy the very keys that are to be copied.
  if (&source == this) return;
  BeginUpdate();
  Clear();
  AppendKeys(source);
  EndUpdate();
}

void TPegtopGradientKeyList::SpreadEvenly() {
  const int32_t n = Count();
  // Each SetPosition would otherwise sort the list at once, and index i could then mean another
  // key. The bracket puts the sort off until all positions are set.
  BeginUpdate();
  for (int32_t i = 0; i < n; ++i) {
    int32_t p;
    // A single key goes to the middle. Seamless keys sit in the centres of n equal parts, so the
    // gap across the joined ends equals the others: n = 4 gives 125, 375, 625, 875. Otherwise they
    // reach both ends: n = 5 gives 0, 250, 500, 750, 1000.
    if (n == 1) p = 500;
    else if (Seamless()) p = (i * 2000 + 1000) / (2 * n);
    else p = i * 1000 / (n - 1);
    FKeys[size_t(i)]->SetPosition(p);
  }
  EndUpdate();
}

void TPegtopGradientKeyList::Reverse() {
  if (FKeys.empty()) return;
  BeginUpdate();
  // Mirrors the positions, 200 becoming 800; the vector keeps its old order until EndUpdate sorts
  // it, so the loop is not disturbed.
  for (auto& k : FKeys) k->SetPosition(1000 - k->Position());
  EndUpdate();
}

void TPegtopGradientKeyList::Blur(int32_t amount) {
  const int32_t n = Count();
  if (n < 2) return;
  // Neighbours are read from an untouched copy. Reading them from this list would let each blended
  // key leak into the next one.
  std::unique_ptr<TPegtopGradientKeyList> copy = CreateFreeList();
  copy->AppendKeys(*this);
  if (copy->Count() != n) throw EKavroError(QStringLiteral("Internal error: color gradient cannot be blurred."));
  const bool seamless = Seamless();
  BeginUpdate();
  for (int32_t i = 0; i < n; ++i) {
    const TPegtopGradientKey* previous;
    const TPegtopGradientKey* next;
    if (i == 0) {
      // A seamless gradient wraps round to the last key. Otherwise the first key stands in for its
      // missing neighbour, which weakens the blur at that end; the last key is treated the same
      // way below.
      previous = seamless ? copy->Key(n - 1) : copy->Key(0);
      next = copy->Key(1);
    } else if (i == n - 1) {
      previous = copy->Key(i - 1);
      next = seamless ? copy->Key(0) : copy->Key(n - 1);
    } else {
      previous = copy->Key(i - 1);
      next = copy->Key(i + 1);
    }
    // Changes the key's value only; positions stay, so blurring needs no sort.
    BlendKey(*FKeys[size_t(i)], *previous, *next, amount);
  }
  EndUpdate();
}

void TPegtopGradientKeyList::BeginUpdate() {
  // Brackets are counted in the gradient alone, so brackets of its keys and definitions nest with
  // each other. A list without a definition has none.
  if (FDefinition) FDefinition->BeginUpdate();
}

void TPegtopGradientKeyList::EndUpdate() {
  if (FDefinition) FDefinition->EndUpdate();
}

void TPegtopGradientKeyList::Change(uint8_t code) {
  // Kept per list as well as in the gradient, so that the gradient can sort just the list whose
  // positions moved.
  PendingChanges |= code;
  if (FDefinition) FDefinition->Change(code);
}

void TPegtopGradientKeyList::SortKeys() {
  // Stable, because keys may share a position and their order there must survive repeated sorting.
  std::stable_sort(FKeys.begin(), FKeys.end(),
                   [](const auto& a, const auto& b) { return a->Position() < b->Position(); });
}

bool TPegtopGradientKeyList::Seamless() const {
  return FDefinition && FDefinition->Gradient() && FDefinition->Gradient()->Seamless();
}

void TPegtopGradientColorKeyList::BlendKey(TPegtopGradientKey& key, const TPegtopGradientKey& previous,
                                           const TPegtopGradientKey& next, int32_t amount) {
  auto& k = static_cast<TPegtopColorKey&>(key);
  // Both neighbours are mixed into one colour first, and the key is then mixed with that; the
  // casts rely on this list holding only colour keys.
  const TColor around = MixColors(static_cast<const TPegtopColorKey&>(previous).Color(),
                                  static_cast<const TPegtopColorKey&>(next).Color(), 128);
  k.SetColor(MixColors(k.Color(), around, amount));
}

void TPegtopGradientColorKeyList::SetEvenColors(const TColor* colors, int32_t high) {
  // The array must hold high + 1 colours.
  SetEven(*this, high, [colors](TPegtopColorKey* k, int32_t i) { k->SetColor(colors[i]); });
}

void TPegtopGradientColorKeyList::SetChannel(TColor value, int32_t channel) {
  // Channels 0 to 2 are hue, saturation and brightness; 3 to 5 are the red, green and blue bytes.
  // Other numbers change nothing.
  if (channel < 0 || channel > 5) return;
  BeginUpdate();
  const TPegtopHSB source = ColorToHSB(value);
  const TColor rgb = ColorToRGB(value);
  for (auto& key : FKeys) {
    auto& k = static_cast<TPegtopColorKey&>(*key);
    if (channel <= 2) {
      TPegtopHSB hsb = ColorToHSB(k.Color());
      if (channel == 0) hsb.Hue = source.Hue;
      if (channel == 1) hsb.Saturation = source.Saturation;
      if (channel == 2) hsb.Brightness = source.Brightness;
      k.SetColor(HSBToColor(hsb.Hue, hsb.Saturation, hsb.Brightness));
    } else {
      // Red is the lowest byte of a TColor: channel 4 gives shift 8 and mask 0xFF00, so only green
      // is replaced.
      const int shift = (channel - 3) * 8;
      const uint32_t mask = 0xFFu << shift;
      k.SetColor(TColor((uint32_t(k.Color()) & ~mask) | (uint32_t(rgb) & mask)));
    }
  }
  EndUpdate();
}

void TPegtopGradientOpacityKeyList::BlendKey(TPegtopGradientKey& key, const TPegtopGradientKey& previous,
                                             const TPegtopGradientKey& next, int32_t amount) {
  auto& k = static_cast<TPegtopOpacityKey&>(key);
  const int64_t around = (int64_t(static_cast<const TPegtopOpacityKey&>(previous).Opacity()) +
                          static_cast<const TPegtopOpacityKey&>(next).Opacity()) / 2;
  // Amount 0 keeps the key and 255 reaches the neighbours' mean. With opacity 100, neighbours 100
  // and 200 and amount 128, the mean is 150 and 128 * 50 / 255 gives 25, so the result is 125. The
  // 64-bit product cannot overflow.
  k.SetOpacity(int32_t(k.Opacity() + int64_t(amount) * (around - k.Opacity()) / 255));
}

void TPegtopGradientOpacityKeyList::SetEvenOpacities(const int32_t* opacities, int32_t high) {
  SetEven(*this, high, [opacities](TPegtopOpacityKey* k, int32_t i) { k->SetOpacity(opacities[i]); });
}

// ---- noise settings ----

void TPegtopColorGradientNoise::Changed() {
  if (FDefinition) FDefinition->Change(pgcNoise);
}

void TPegtopColorGradientNoise::Store(int32_t& field, int32_t v) {
  // An unchanged value stops here, so setting the same value again does not notify.
  if (field == v) return;
  field = v;
  Changed();
}

void TPegtopColorGradientNoise::StoreMin(int32_t& mn, int32_t& mx, int32_t v) {
  if (mn == v) return;
  mn = v;
  // Keeps minimum <= maximum by pushing the other bound along: 50..100 with a new minimum of 150
  // becomes 150..150, reported once.
  if (mx < v) mx = v;
  Changed();
}

void TPegtopColorGradientNoise::StoreMax(int32_t& mn, int32_t& mx, int32_t v) {
  if (mx == v) return;
  mx = v;
  // The mirror case: 50..100 with a new maximum of 20 becomes 20..20.
  if (mn > v) mn = v;
  Changed();
}

void TPegtopColorGradientNoise::SetStrength(int32_t value) { Store(FStrength, std::clamp(value, 0, 255)); }
void TPegtopColorGradientNoise::SetFrequency(int32_t value) { Store(FFrequency, std::clamp(value, 1, 10)); }
void TPegtopColorGradientNoise::SetRoughness(int32_t value) { Store(FRoughness, std::clamp(value, 0, 255)); }
// The remainder keeps the sign, so keys run from -999999 to 999999.
void TPegtopColorGradientNoise::SetRandomKey(int32_t value) { Store(FRandomKey, value % 1000000); }

void TPegtopColorGradientNoise::ResetDefaults() {
  FStrength = 0;
  FFrequency = 2;
  FRoughness = 128;
  FRandomKey = 0;
  Changed();
}

void TPegtopColorGradientNoise::Assign(const TPegtopColorGradientNoise& source) {
  FStrength = source.FStrength;
  FFrequency = source.FFrequency;
  FRoughness = source.FRoughness;
  FRandomKey = source.FRandomKey;
  Changed();
}

void TPegtopColorGradientColorNoise::SetRedMin(int32_t v) { StoreMin(FRedMin, FRedMax, std::clamp(v, 0, 255)); }
void TPegtopColorGradientColorNoise::SetRedMax(int32_t v) { StoreMax(FRedMin, FRedMax, std::clamp(v, 0, 255)); }
void TPegtopColorGradientColorNoise::SetGreenMin(int32_t v) { StoreMin(FGreenMin, FGreenMax, std::clamp(v, 0, 255)); }
void TPegtopColorGradientColorNoise::SetGreenMax(int32_t v) { StoreMax(FGreenMin, FGreenMax, std::clamp(v, 0, 255)); }
void TPegtopColorGradientColorNoise::SetBlueMin(int32_t v) { StoreMin(FBlueMin, FBlueMax, std::clamp(v, 0, 255)); }
void TPegtopColorGradientColorNoise::SetBlueMax(int32_t v) { StoreMax(FBlueMin, FBlueMax, std::clamp(v, 0, 255)); }
// Hue is a circle of 65536 steps and wraps instead of clamping: 65536 becomes 0 and -1 becomes
// 65535.
void TPegtopColorGradientColorNoise::SetHueAvg(int32_t v) { Store(FHueAvg, v & 0xFFFF); }
void TPegtopColorGradientColorNoise::SetHueRange(int32_t v) { Store(FHueRange, std::clamp(v, 0, 65536)); }
void TPegtopColorGradientColorNoise::SetSaturationMin(int32_t v) {
  StoreMin(FSaturationMin, FSaturationMax, std::clamp(v, 0, 65536));
}
void TPegtopColorGradientColorNoise::SetSaturationMax(int32_t v) {
  StoreMax(FSaturationMin, FSaturationMax, std::clamp(v, 0, 65536));
}
void TPegtopColorGradientColorNoise::SetBrightnessMin(int32_t v) {
  StoreMin(FBrightnessMin, FBrightnessMax, std::clamp(v, 0, 65536));
}
void TPegtopColorGradientColorNoise::SetBrightnessMax(int32_t v) {
  StoreMax(FBrightnessMin, FBrightnessMax, std::clamp(v, 0, 65536));
}

void TPegtopColorGradientColorNoise::ResetDefaults() {
  FRedMin = FGreenMin = FBlueMin = 0;
  FRedMax = FGreenMax = FBlueMax = 255;
  FHueAvg = 0;
  FHueRange = 65536;
  FSaturationMin = FBrightnessMin = 0;
  FSaturationMax = FBrightnessMax = 65536;
  // The base call comes last because it reports the change; listeners then see the colour ranges
  // already reset.
  TPegtopColorGradientNoise::ResetDefaults();
}

void TPegtopColorGradientColorNoise::Assign(const TPegtopColorGradientNoise& source) {
  // A source of another noise kind passes on only the settings held in the base class.
  if (auto* s = dynamic_cast<const TPegtopColorGradientColorNoise*>(&source)) {
    FRedMin = s->FRedMin; FRedMax = s->FRedMax;
    FGreenMin = s->FGreenMin; FGreenMax = s->FGreenMax;
    FBlueMin = s->FBlueMin; FBlueMax = s->FBlueMax;
    FHueAvg = s->FHueAvg; FHueRange = s->FHueRange;
    FSaturationMin = s->FSaturationMin; FSaturationMax = s->FSaturationMax;
    FBrightnessMin = s->FBrightnessMin; FBrightnessMax = s->FBrightnessMax;
  }
  TPegtopColorGradientNoise::Assign(source);
}

void TPegtopColorGradientOpacityNoise::SetOpacityMin(int32_t v) {
  StoreMin(FOpacityMin, FOpacityMax, std::clamp(v, 0, 255));
}
void TPegtopColorGradientOpacityNoise::SetOpacityMax(int32_t v) {
  StoreMax(FOpacityMin, FOpacityMax, std::clamp(v, 0, 255));
}

void TPegtopColorGradientOpacityNoise::ResetDefaults() {
  FOpacityMin = 0;
  FOpacityMax = 255;
  TPegtopColorGradientNoise::ResetDefaults();
}

void TPegtopColorGradientOpacityNoise::Assign(const TPegtopColorGradientNoise& source) {
  if (auto* s = dynamic_cast<const TPegtopColorGradientOpacityNoise*>(&source)) {
    FOpacityMin = s->FOpacityMin;
    FOpacityMax = s->FOpacityMax;
  }
  TPegtopColorGradientNoise::Assign(source);
}

// ---- definitions ----

TPegtopColorGradientDefinition::TPegtopColorGradientDefinition(TPegtopCustomColorGradient* gradient,
                                                               std::unique_ptr<TPegtopGradientKeyList> keys)
    : FGradient(gradient), FKeys(std::move(keys)) {}

void TPegtopColorGradientDefinition::SetFrequency(int32_t value) {
  value = std::clamp(value, 1, 10);
  if (value == FFrequency) return;
  FFrequency = value;
  Change(pgcDefinition);
}

void TPegtopColorGradientDefinition::SetSmoothness(int32_t value) {
  value = std::clamp(value, 0, 255);
  if (value == FSmoothness) return;
  FSmoothness = value;
  Change(pgcDefinition);
}

void TPegtopColorGradientDefinition::Change(uint8_t code) {
  if (FGradient) FGradient->Change(code);
}

void TPegtopColorGradientDefinition::BeginUpdate() {
  if (FGradient) FGradient->BeginUpdate();
}

void TPegtopColorGradientDefinition::EndUpdate() {
  if (FGradient) FGradient->EndUpdate();
}

void TPegtopColorGradientDefinition::Assign(const TPegtopColorGradientDefinition& source) {
  if (&source == this) return;
  // Keeps listeners from seeing the key list between its clearing and refilling.
  BeginUpdate();
  FFrequency = source.FFrequency;
  FSmoothness = source.FSmoothness;
  Change(pgcDefinition);
  FKeys->AssignKeys(*source.FKeys);
  EndUpdate();
}

TPegtopColorGradientColor::TPegtopColorGradientColor(TPegtopCustomColorGradient* gradient)
    : TPegtopColorGradientDefinition(gradient, std::make_unique<TPegtopGradientColorKeyList>(this)) {}

void TPegtopColorGradientColor::SetMode(TPegtopColorGradientMode value) {
  if (value == FMode) return;
  FMode = value;
  Change(pgcDefinition);
}

void TPegtopColorGradientColor::Assign(const TPegtopColorGradientDefinition& source) {
  if (&source == this) return;
  // The base Assign opens a bracket of its own; this outer one delays the report until mode and
  // noise are copied too.
  BeginUpdate();
  TPegtopColorGradientDefinition::Assign(source);
  if (auto* c = dynamic_cast<const TPegtopColorGradientColor*>(&source)) {
    // Set directly, since the base Assign has already recorded pgcDefinition and the bracket is
    // still open.
    FMode = c->FMode;
    FNoise.Assign(c->FNoise);
  }
  EndUpdate();
}

TPegtopColorGradientOpacity::TPegtopColorGradientOpacity(TPegtopCustomColorGradient* gradient)
    : TPegtopColorGradientDefinition(gradient, std::make_unique<TPegtopGradientOpacityKeyList>(this)) {}

void TPegtopColorGradientOpacity::Assign(const TPegtopColorGradientDefinition& source) {
  if (&source == this) return;
  BeginUpdate();
  TPegtopColorGradientDefinition::Assign(source);
  if (auto* o = dynamic_cast<const TPegtopColorGradientOpacity*>(&source)) FNoise.Assign(o->FNoise);
  EndUpdate();
}

// ---- the gradient ----

TPegtopCustomColorGradient::TPegtopCustomColorGradient(const TColor* colors, int32_t high)
    : FColor(std::make_unique<TPegtopColorGradientColor>(this)),
      FOpacity(std::make_unique<TPegtopColorGradientOpacity>(this)) {
  // No listener exists yet, and nothing is to be told: build the keys inside a bracket that is
  // closed without notifying.
  ++FUpdateCount;
  FColor->Keys().SetEvenColors(colors, high);
  FOpacity->Keys().Add()->SetPosition(0);
  FOpacity->Keys().Add()->SetPosition(1000);
  // A plain decrement, because EndUpdate would run the notification. The sorting and clearing that
  // Change normally does therefore follow by hand.
  --FUpdateCount;
  FColor->Keys().SortKeys();
  FOpacity->Keys().SortKeys();
  FColor->Keys().PendingChanges = 0;
  FOpacity->Keys().PendingChanges = 0;
  PendingChanges = 0;
}

TPegtopCustomColorGradient::~TPegtopCustomColorGradient() = default;

void TPegtopCustomColorGradient::SetName(const QString& value) {
  QString v = value.left(MaxNameLength);
  // The cut counts UTF-16 units and may split a surrogate pair; the lone first half is dropped,
  // leaving 30 units.
  if (v.size() == MaxNameLength && v.back().isHighSurrogate()) v.chop(1);
  if (v == FName) return;
  FName = v;
  Change(pgcName);
}

void TPegtopCustomColorGradient::SetSeamless(bool value) {
  if (value == FSeamless) return;
  FSeamless = value;
  // Reported under the same code as a new name, so the code alone does not tell listeners which of
  // the two changed.
  Change(pgcName);
}

void TPegtopCustomColorGradient::Assign(const TPegtopCustomColorGradient& source) {
  if (&source == this) return;
  // Gathers everything into one notification; OnChange and the listeners stay those of this
  // gradient.
  BeginUpdate();
  FName = source.FName;
  FSeamless = source.FSeamless;
  Change(pgcName);
  FColor->Assign(*source.FColor);
  FOpacity->Assign(*source.FOpacity);
  EndUpdate();
}

void TPegtopCustomColorGradient::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  // Code 0 adds nothing but lets Change deliver what was gathered. Inside an outer bracket it
  // returns early; at the outermost one it notifies even if nothing changed.
  Change(0);
}

void TPegtopCustomColorGradient::Change(uint8_t code) {
  PendingChanges |= code;
  // Inside a bracket the codes only pile up, and keys may stand out of order until it closes.
  if (FUpdateCount > 0) return;
  for (TPegtopGradientKeyList* list : {&FColor->KeyList(), &FOpacity->KeyList()}) {
    // Sorted before anyone is told, so listeners find the keys in position order.
    if (list->PendingChanges & pgcKeyPosition) list->SortKeys();
    list->PendingChanges = 0;
  }
  if (OnChange) OnChange(this);
  NotifyListeners();
  // Cleared only after the calls, so that OnChange and the listeners can still read what changed.
  PendingChanges = 0;
}

void TPegtopCustomColorGradient::AddListenerRecord(const void* object, std::vector<unsigned char> method,
                                                   TListenerMethod call) {
  // The flag is shared by all copies of the record, including those in a running notification.
  // Adding the same pair twice makes two records and two calls.
  FListeners.push_back({object, std::move(method), std::move(call), std::make_shared<bool>(true)});
}

void TPegtopCustomColorGradient::RemoveListenerRecords(const void* object, const std::vector<unsigned char>& method) {
  for (auto it = FListeners.begin(); it != FListeners.end();) {
    // Removes every record of the pair, not just the first, and lowers its flag so that a snapshot
    // being walked skips it.
    if (it->Object == object && it->Method == method) {
      *it->Registered = false;
      it = FListeners.erase(it);
    } else {
      ++it;
    }
  }
}

void TPegtopCustomColorGradient::NotifyListeners() {
  // A listener may remove and re-add itself (or others) while it runs: walk a snapshot, and skip
  // records that were removed meanwhile; records added meanwhile wait for the next notification.
  const std::vector<TPegtopNotifyListener> snapshot = FListeners;
  // The snapshot also holds its own copy of each callable, so a listener that removes itself does
  // not destroy the function it is running in.
  for (const auto& l : snapshot)
    if (*l.Registered && l.Call) l.Call(this);
}

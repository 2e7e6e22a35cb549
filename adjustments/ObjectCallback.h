#pragma once
// Plain C callbacks bound to an object: the plug-in protocol's callbacks carry no context, so
// each host gets its own routines from a fixed pool of entry points, one slot each.
#include <array>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/vcl/SysUtils.h"

template <class Sig>
struct TObjectCallbackPool;

template <class R, class... A>
struct TObjectCallbackPool<R(A...)> {
  using TProc = R (*)(A...);
  static constexpr size_t Size = 32;

  static TProc Make(std::function<R(A...)> Target) {
    std::lock_guard<std::mutex> lock(Mutex());
    for (size_t i = 0; i < Size; ++i)
      if (!Slots()[i]) {
        Slots()[i] = std::move(Target);
        return Entries()[i];
      }
    throw EKavroError(QStringLiteral("Too many plug-in hosts"));
  }
  static void Free(TProc Proc) {
    std::lock_guard<std::mutex> lock(Mutex());
    for (size_t i = 0; i < Size; ++i)
      if (Entries()[i] == Proc) Slots()[i] = nullptr;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::array<std::function<R(A...)>, Size>& Slots() {
    static std::array<std::function<R(A...)>, Size> s;
    return s;
  }
  template <size_t I>
  static R Entry(A... a) {
    return Slots()[I](a...);
  }
  template <size_t... I>
  static constexpr std::array<TProc, Size> MakeEntries(std::index_sequence<I...>) {
    return {&Entry<I>...};
  }
  static const std::array<TProc, Size>& Entries() {
    static constexpr std::array<TProc, Size> e = MakeEntries(std::make_index_sequence<Size>{});
    return e;
  }
};

// A routine that any caller can call plainly; it calls Method on Object with the caller's
// arguments. Freed by its owner with FreeObjectCallback.
template <class T, class R, class... A>
R (*MakeObjectCallback(T* Object, R (T::*Method)(A...)))(A...) {
  return TObjectCallbackPool<R(A...)>::Make([Object, Method](A... a) -> R { return (Object->*Method)(a...); });
}

template <class R, class... A>
void FreeObjectCallback(R (*Proc)(A...)) {
  if (Proc) TObjectCallbackPool<R(A...)>::Free(Proc);
}

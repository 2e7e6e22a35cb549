#pragma once
// Window messages between threads and windows: a message number with two parameters, delivered
// to a QObject as a TWinMessageEvent on the thread that owns it.
#include <QtCore/QEvent>
#include <QtCore/QObject>

#include <cstdint>
#include <functional>

constexpr uint32_t WM_COPYDATA = 0x004A;
constexpr uint32_t WM_USER = 0x0400;

// The record that WM_COPYDATA carries in its second parameter.
struct TCopyDataStruct {
  uintptr_t dwData = 0;
  uint32_t cbData = 0;
  const void* lpData = nullptr;
};

class TWinMessageEvent : public QEvent {
 public:
  TWinMessageEvent(uint32_t AMsg, intptr_t AWParam, intptr_t ALParam)
      : QEvent(EventType()), Msg(AMsg), WParam(AWParam), LParam(ALParam) {}
  static QEvent::Type EventType();

  uint32_t Msg;
  intptr_t WParam;
  intptr_t LParam;
  intptr_t Result = 0;
};

// Queues the message for Target's thread and returns at once; false when Target is null.
// A message still queued when Target is destroyed is dropped.
bool PostMessage(QObject* Target, uint32_t Msg, intptr_t WParam, intptr_t LParam);
// Delivers the message and returns the handler's result: directly on Target's own thread,
// otherwise by a blocking call on that thread (GUI-thread targets are served also while the GUI
// thread waits in TThread::WaitFor). 0 when Target is null or gone before delivery.
intptr_t SendMessage(QObject* Target, uint32_t Msg, intptr_t WParam, intptr_t LParam);

// Routes window messages to WndProcMessage, whose default calls OnWindowMessage when set.
// Use as the base of a window: class TFormMain_Kavro : public TMessageWindow<QMainWindow>.
template <class Base>
class TMessageWindow : public Base {
 public:
  using Base::Base;
  std::function<intptr_t(uint32_t Msg, intptr_t WParam, intptr_t LParam)> OnWindowMessage;

 protected:
  virtual intptr_t WndProcMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam) {
    return OnWindowMessage ? OnWindowMessage(Msg, WParam, LParam) : 0;
  }
  bool event(QEvent* e) override {
    if (e->type() == TWinMessageEvent::EventType()) {
      auto* m = static_cast<TWinMessageEvent*>(e);
      m->Result = WndProcMessage(m->Msg, m->WParam, m->LParam);
      return true;
    }
    return Base::event(e);
  }
};

#pragma once
// A file-drop target: windows registered with it accept files dragged from the desktop or a file
// manager and hand over their local names, in the order dropped.
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <functional>

class QWidget;

class TDropFileTarget : public QObject {
  Q_OBJECT
 public:
  explicit TDropFileTarget(QObject* Parent = nullptr);
  void Register(QWidget* Window);
  void Unregister(QWidget* Window);
  // Names of local files only; a drop without any is refused.
  std::function<void(const QStringList& Names)> OnDrop;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

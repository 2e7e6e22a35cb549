#pragma once
// A ruler beside a picture view: ticks every Frequency units and a labelled long tick every
// LabelFreq units, DotPerUnit screen pixels to the unit, the unit value ViewPos at its start.
#include <QtWidgets/QWidget>

class TRulerBox : public QWidget {
  Q_OBJECT
 public:
  explicit TRulerBox(Qt::Orientation Orientation, QWidget* Parent = nullptr);

  Qt::Orientation Orientation() const { return FOrientation; }
  double DotPerUnit() const { return FDotPerUnit; }
  void SetDotPerUnit(double Value);
  double LabelFreq() const { return FLabelFreq; }
  void SetLabelFreq(double Value);
  double Frequency() const { return FFrequency; }
  void SetFrequency(double Value);
  double ViewPos() const { return FViewPos; }
  void SetViewPos(double Value);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  Qt::Orientation FOrientation;
  double FDotPerUnit = 1;
  double FLabelFreq = 50;
  double FFrequency = 10;
  double FViewPos = 0;
};

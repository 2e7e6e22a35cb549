// Kavro Glimmerpane 6: the program entry.
#include "mainwindow/Startup.h"

int main(int argc, char** argv) {
  TKavroApplication app(argc, argv);
  return Kavro_Main(app);
}

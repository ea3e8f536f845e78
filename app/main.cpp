#include "app/app.h"

int main(int argc, char** argv) {
  return velmora::RunFromCommandLine(argc, argv);
}

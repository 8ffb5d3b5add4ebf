#include "front/marvesk5/batch.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  if (argc <= 1) return mv5::run::dialogue_main();
  return mv5::front::batch_main(argc, argv);
}

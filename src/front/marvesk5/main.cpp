#include "front/dialogue/dialogue.h"
#include "front/marvesk5/batch.h"
#include "marvesk5/marvesk5.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard stream must not lend its number to a file.
  marvesk5::guard_standard_streams();
  if (argc <= 1) return mv5::dialogue::dialogue_main();
  return mv5::front::batch_main(argc, argv);
}

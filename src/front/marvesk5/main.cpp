#include "front/dialogue/dialogue.h"
#include "front/marvesk5/batch.h"

int main(int argc, char** argv) {
  if (argc <= 1) return mv5::dialogue::dialogue_main();
  return mv5::front::batch_main(argc, argv);
}

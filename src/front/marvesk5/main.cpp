#include "run/driver.h"

int main() { return mv5::run::dialogue_main(); }

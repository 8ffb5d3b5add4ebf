// Encode a text in memory under three keys and the default settings, then decode it back.
#include <marvesk5/marvesk5.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

int main() {
  marvesk5::Settings settings;  // the defaults of 'mvsetup5 --defaults'
  marvesk5::Keys keys;
  const std::vector<std::int32_t> list = {1234567891, 987654321, 555555555};
  if (marvesk5::Error e = marvesk5::make_keys(list, keys); !e.ok()) {
    std::cerr << e.message << '\n';
    return 1;
  }
  const std::string plain = "STATION LOG\r\nFog over the northern reef.\r\n";
  std::string coded, back;
  if (marvesk5::Error e = marvesk5::encode(plain, coded, settings, keys); !e.ok()) {
    std::cerr << e.message << '\n';
    return 1;
  }
  if (marvesk5::Error e = marvesk5::decode(coded, back, settings, keys); !e.ok()) {
    std::cerr << e.message << '\n';
    return 1;
  }
  std::cout << coded;
  if (back != plain) {
    std::cerr << "the decoded text differs\n";
    return 1;
  }
  std::cout << "decoded: the same " << back.size() << " bytes\n";
  return 0;
}

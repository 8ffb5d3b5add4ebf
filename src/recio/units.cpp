#include "recio/units.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace mv5::recio {

IoResult FileUnit::put_record(std::string_view record) {
  if (!connected || !buffer)
    return {IoResult::Status::kError, kErrNotConnected, Category::kFileNotOpen};
  buffer->put(record);
  buffer->put("\r\n");
  if (buffer->error() != 0) return IoResult::System(buffer->error());
  return IoResult::Ok();
}

}  // namespace mv5::recio

/*
 * Puts the cipher's kind and the hash count into the run's context, then derives from HEADER and
 * MODE what happens to the header.
 */
#include "run/start.h"

#include "files/keys.h"

namespace mv5::run {

RunStart start_run(RunContext& ctx) {
  RunStart s;
  ctx.cipher.KIND = ctx.cfg.KIND;
  s.hash_checked = ctx.cfg.HASHCK == 'Y';
  ctx.NHASH = s.hash_checked ? files::hash_count(ctx.bank) : 0;
  s.NHASH = ctx.NHASH;
  const bool header = ctx.cfg.HEADER == 'Y';
  s.writes_header = header && ctx.MODE == 'E';
  s.reads_header = header && ctx.MODE == 'D';
  // Without a header to write, the count's width is not judged.
  s.hash_fits = !s.writes_header || files::hash_fits_header(s.NHASH);
  return s;
}

}  // namespace mv5::run

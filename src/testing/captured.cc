/*
 * Runs a command with a temporary file holding the given input and two memory streams as its
 * standard streams, then returns what it wrote and its exit code.
 */
#include "testing/captured.h"

#include <cstdlib>
#include <stdexcept>

namespace billhour {

Outcome RunCaptured(const std::function<int(FILE* in, FILE* out, FILE* err)>& command,
                    std::string_view input) {
  char* out_buf = nullptr;
  char* err_buf = nullptr;
  size_t out_len = 0, err_len = 0;
  FILE* out = open_memstream(&out_buf, &out_len);
  FILE* err = open_memstream(&err_buf, &err_len);
  FILE* in = std::tmpfile();
  if (out == nullptr || err == nullptr || in == nullptr)
    throw std::runtime_error("cannot make the streams of a captured command");
  std::fwrite(input.data(), 1, input.size(), in);
  // Rewinding lets the command read the input from its start.
  std::rewind(in);
  Outcome o;
  o.code = command(in, out, err);
  std::fclose(in);
  // Closing the memory streams flushes them, so the buffers and lengths are complete before they
  // are copied and freed.
  std::fclose(out);
  std::fclose(err);
  o.out.assign(out_buf, out_len);
  o.err.assign(err_buf, err_len);
  std::free(out_buf);
  std::free(err_buf);
  return o;
}

}  // namespace billhour

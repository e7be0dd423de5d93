// A command run in a test with its standard streams captured.
#ifndef BILLHOUR_TESTING_CAPTURED_H_
#define BILLHOUR_TESTING_CAPTURED_H_

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace billhour {

// What a command wrote to standard output and standard error, and its exit
// code.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs `command(in, out, err)` with `input` as its standard input and
// in-memory streams as its standard output and error.
Outcome RunCaptured(const std::function<int(FILE* in, FILE* out, FILE* err)>& command,
                    std::string_view input = "");

}  // namespace billhour

#endif  // BILLHOUR_TESTING_CAPTURED_H_

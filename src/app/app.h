#ifndef BILLHOUR_APP_APP_H_
#define BILLHOUR_APP_APP_H_

namespace billhour {

// The program: options, terminal, procedures. Returns the exit code.
int RunApp(int argc, char** argv);

}  // namespace billhour

#endif  // BILLHOUR_APP_APP_H_

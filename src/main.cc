/*
 * Hands the command line to RunApp and returns its result as the exit status.
 */
#include "app/app.h"

int main(int argc, char** argv) { return billhour::RunApp(argc, argv); }

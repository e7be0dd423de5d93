// Keeps the testing library non-empty.

/*
 * Builds a fresh world for a test: the constructor opens both data files in the temporary folder
 * and wires the context to the error state, screen, clock and files. Reopen closes and reopens the
 * files, and the Add helpers write records straight through the storage engine.
 */
#include "testing/test_world.h"

#include <stdexcept>

#include "data/open_files.h"

namespace billhour {

TestWorld::TestWorld(int32_t today) : clock(today) {
  OpenFiles();
  ctx.errors = &errors;
  ctx.screen = &screen;
  ctx.clock = &clock;
}

// dir_ is the last member, so it is destroyed first; closing the files here, in the body, runs
// before the folder is removed.
TestWorld::~TestWorld() {
  log.reset();
  client.reset();
}

void TestWorld::OpenFiles() {
  log = std::make_unique<LogFile>(fs, errors, dir_.path());
  client = std::make_unique<ClientFile>(fs, errors, dir_.path());
  // The client file is only readied once the log file is; either failure leaves its text in the
  // shared ErrorState.
  if (!MakeReady(*log, errors).ok || !MakeReady(*client, errors).ok) {
    throw std::runtime_error("cannot open test files: " + errors.text);
  }
  // ctx holds raw pointers, so they must be set again after every reopen.
  ctx.log = log.get();
  ctx.client = client.get();
}

void TestWorld::Reopen() {
  log.reset();
  client.reset();
  OpenFiles();
}

uint32_t TestWorld::AddEntry(int32_t date, std::string_view id, double hours,
                             double amount, std::string_view activity) {
  // The record buffer is saved and put back so a test's pending buffer survives the helper;
  // Pointer is read before the restore to return the new record's number.
  LogRecord saved = log->buffer();
  LogRecord& r = log->buffer();
  ClearRecord(r);
  r.date = date;
  r.id.Assign(id);
  r.hours = Hours::FromDouble(hours);
  r.amount = Amount::FromDouble(amount);
  r.activity.Assign(activity);
  if (!log->Add()) throw std::runtime_error("add failed: " + errors.text);
  uint32_t n = log->Pointer();
  log->buffer() = saved;
  return n;
}

uint32_t TestWorld::AddClient(std::string_view id, std::string_view name,
                              double rate) {
  ClientRecord saved = client->buffer();
  ClientRecord& r = client->buffer();
  ClearRecord(r);
  r.id.Assign(id);
  r.name.Assign(name);
  r.rate = ClientRate::FromDouble(rate);
  if (!client->Add()) throw std::runtime_error("add failed: " + errors.text);
  uint32_t n = client->Pointer();
  client->buffer() = saved;
  return n;
}

}  // namespace billhour

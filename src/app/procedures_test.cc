#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/billhour.h"
#include "shell/context.h"
#include "shell/procedure_names.h"

namespace billhour {
namespace {

// Every procedure the program calls by name is registered under exactly
// that name, and nothing else is: a misspelt name fails here.
TEST(ProcedureTableTest, EveryNameRegisteredAndNoOther) {
  Context ctx;
  RegisterAllProcedures(ctx);
  EXPECT_EQ(ctx.ProcedureTableFaults(), std::vector<std::string>{});
  EXPECT_EQ(ctx.procedures.size(), std::size(procedure::kAll));
}

TEST(ProcedureTableTest, FaultsNameTheMissingAndTheMisspelt) {
  Context ctx;
  RegisterAllProcedures(ctx);
  ctx.procedures.erase(procedure::kLuId);
  ctx.Register("LU_lD", [](Context&) {});
  EXPECT_EQ(ctx.ProcedureTableFaults(),
            (std::vector<std::string>{
                "LU_ID is not registered",
                "LU_lD is registered but no procedure has that name"}));
}

TEST(ProcedureTableTest, CallingAnUnknownNameThrows) {
  Context ctx;
  int called = 0;
  ctx.Register(procedure::kAbout, [&](Context&) { ++called; });
  ctx.Call(procedure::kAbout);
  EXPECT_EQ(called, 1);
  EXPECT_THROW(ctx.Call("ABUOT"), std::logic_error);
}

}  // namespace
}  // namespace billhour

// Commands that write a result into a variable named by an argument: a literal
// in that place names no variable, so nothing is written, whatever variable an
// earlier expression or command referred to.
#include <string>
#include <vector>

#include "game_run.h"

namespace {

bool Has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

struct LiteralCase {
  const char* command;  // with a literal where the result variable belongs
  const char* error;    // the report it gives, or "" for none
};

TEST(ResultTarget, ALiteralTargetWritesNowhere) {
  const std::vector<LiteralCase> cases = {
      {"labelexists label=\"SYSTEM_START\" result=0 query=1", ""},
      {"labelexists label=\"NOPE\" result=0 query=B", ""},
      {"scriptlist name=0 index=1", ""},
      {"scriptlist count=0", ""},
      {"scriptlist values=0 index=1", ""},
      {"taskquery path=\"SYSTEM\" result=0 exists=1", ""},
      {"taskquery path=\"SYSTEM\" result=0 file=1", ""},
      {"math result=0 a=3 value=1", ""},
      {"math result=0 a=1 b=6 random=1", ""},
      {"math result=0 text=\"1+2\" parse=1", ""},
      {"calc a=A b=0", ""},
      {"calc a=0 b=A", ""},
      {"strinfo var=T result=0 chars=1", ""},
      {"strinfo var=0 result=A type=1", ""},
      {"arrayedit var=T result=0 upper=1", "error 108220"},
      {"arrayedit var=0 result=T upper=1", "error 108220"},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.command);
    // Each line before the command leaves a reference to A behind.
    const std::string game = std::string(R"(
global int A = 7
global int B = 9
global int N[40]
global text T = "abc"
label SYSTEM_START
let B = A + 0
let N[1] = A
)") + c.command + "\nhalt\n";
    const std::string out = RunGame(game, 1, {"A", "B", "T"});
    EXPECT_TRUE(Has(out, "var A = 7")) << out;
    EXPECT_TRUE(Has(out, "var B = 7")) << out;
    EXPECT_TRUE(Has(out, "var T = \"abc\"")) << out;
    if (*c.error) EXPECT_NE(out.find(c.error), std::string::npos) << out;
    else EXPECT_EQ(out.find("error"), std::string::npos) << out;
  }
}

TEST(ResultTarget, NamedTargetsStillTakeTheirResults) {
  const std::string out = RunGame(R"(
global int A = 7
global int FOUND
global int NONE = 5
global int CHARS
global text T = "abcd"
label SYSTEM_START
labelexists label="SYSTEM_START" result=FOUND query=1
labelexists label="NOPE" result=NONE query=1
strinfo var=T result=CHARS chars=1
halt
)",
                                  1, {"A", "FOUND", "NONE", "CHARS"});
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "var A = 7")) << out;
  EXPECT_TRUE(Has(out, "var FOUND = 1")) << out;
  EXPECT_TRUE(Has(out, "var NONE = 0")) << out;
  EXPECT_TRUE(Has(out, "var CHARS = 4")) << out;
}

}  // namespace

// Test programs run side by side. When the test run gives each running test
// an X display of its own (scripts/test starts one Xvfb with a window manager
// per job and hands ctest their list), the program takes the display ctest
// reserved for it, so windows of other tests never take its activation or
// focus. ctest names it in CTEST_RESOURCE_GROUP_0_DISPLAY as "id:x<number>,
// slots:1"; the program then shows on ":<number>". Without that the program
// keeps the DISPLAY it was given.
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct DisplayOfThisTest {
  DisplayOfThisTest() {
    const char* groups = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    if (!groups || std::atoi(groups) < 1) return;
    const char* given = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAY");
    if (!given) return;
    const char* id = std::strstr(given, "id:x");
    if (!id) return;
    std::string number;
    for (const char* p = id + 4; *p >= '0' && *p <= '9'; ++p) number += *p;
    if (!number.empty()) setenv("DISPLAY", (":" + number).c_str(), 1);
  }
};

const DisplayOfThisTest displayOfThisTest;

}  // namespace

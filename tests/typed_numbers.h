#pragma once
// The texts a user types into a number cell of any sheet and what the sheet
// keeps: a decimal comma and C notation are read as meant; an empty text and
// a word are refused with a message that names the cell and the text, and the
// cell and its model keep the old value.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/MessageRecorder.h"
#include "platform/ui/Grid.h"

namespace lv_test {

struct TypedNumberCase {
  const char* typed;
  bool taken;
  double value;       // what the model holds when taken (in the cell's unit)
  const char* shown;  // what the cell shows when taken
};

inline const TypedNumberCase kTypedNumberCases[] = {
    {"0,7", true, 0.7, "0.7"}, {"1e-3", true, 1e-3, "1e-3"}, {"", false, 0, ""},
    {"abc", false, 0, ""},     {"0.7", true, 0.7, "0.7"},
};

// Types every case into the cell as a user does, each time after `start`;
// stored() reads the model's value in the cell's unit, name is a part of
// the cell's name in the message.
inline void CheckTypedNumbers(platform::Grid& g, int col, long row, const char* start,
                              double startValue, const std::function<double()>& stored,
                              const std::string& name, platform::MessageRecorder& messages) {
  auto settle = [] {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  };
  for (const TypedNumberCase& c : kTypedNumberCases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    ASSERT_TRUE(g.EditCellAsUser(col, row, start));
    settle();
    ASSERT_EQ(g.QuickGetText(col, row), start);
    const size_t said = messages.texts.size();
    ASSERT_TRUE(g.EditCellAsUser(col, row, c.typed));
    settle();
    if (c.taken) {
      EXPECT_EQ(g.QuickGetText(col, row), c.shown);
      EXPECT_NEAR(stored(), c.value, 1e-6 * std::max(std::abs(c.value), 1e-6));
      EXPECT_EQ(messages.texts.size(), said);
    } else {
      EXPECT_EQ(g.QuickGetText(col, row), start);
      EXPECT_NEAR(stored(), startValue, 1e-6 * std::max(std::abs(startValue), 1e-6));
      ASSERT_EQ(messages.texts.size(), said + 1);
      const std::string& m = messages.texts.back();
      EXPECT_NE(m.find(name), std::string::npos) << m;
      const std::string told =
          *c.typed ? std::string("\"") + c.typed + "\"" : "a number is required";
      EXPECT_NE(m.find(told), std::string::npos) << m;
      EXPECT_NE(m.find(std::string("keeps \"") + start + "\""), std::string::npos) << m;
    }
  }
}

}  // namespace lv_test

// A registering module linked whole into its program sets its row before the
// program reads the table.
#include <gtest/gtest.h>

#include "app/Templates.h"

TEST(ModuleRegistration, AWholeLinkedModuleSetsItsRow) {
  const QZ_TemplateRow* row = QZ_FindTemplateRow(QZ_TemplateId::Dpct);
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->opensSamples);
  // The other rows are the table's own.
  EXPECT_FALSE(QZ_FindTemplateRow(QZ_TemplateId::Coulomb)->opensSamples);
}

// The tables of tests/expected (the window's controls, the tray menu), built into the test
// programs so that they read the same facts natively and under Wine.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vostrel::testing {

const char* ExpectedWindowTable();
const char* ExpectedTrayMenuTable();

// The rows of a tab-separated table: each a map from the header's column names to the
// row's fields. Comment lines (#) and empty lines are passed over.
std::vector<std::map<std::string, std::string>> ParseTable(const std::string& text);

// The version the window shows (the hidden field's text in the table).
std::string ExpectedVersion();

}  // namespace vostrel::testing

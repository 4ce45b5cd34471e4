/*
 * Turns tab-separated text into rows keyed by column name and looks up the version in the window
 * table. ParseTable splits each kept line with Fields and takes the first one as the header.
 */
#include "expected_tables.h"

#include <sstream>

namespace vostrel::testing {

namespace {

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        // At the last field tab is npos, and substr clips the oversized count to the line's end:
        // "a\t" gives "a" and "".
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

std::vector<std::map<std::string, std::string>> ParseTable(const std::string& text) {
    std::vector<std::map<std::string, std::string>> rows;
    std::vector<std::string> header;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> fields = Fields(line);
        if (header.empty()) {
            header = fields;
            continue;
        }
        std::map<std::string, std::string> row;
        // A short row gets empty strings for its missing columns, so at() finds any header name;
        // surplus fields are dropped.
        for (std::size_t i = 0; i < header.size(); ++i) row[header[i]] = i < fields.size() ? fields[i] : "";
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string ExpectedVersion() {
    for (const auto& row : ParseTable(ExpectedWindowTable()))
        if (row.at("name") == "Edit_SoftVer") return row.at("caption");
    return std::string();
}

}  // namespace vostrel::testing

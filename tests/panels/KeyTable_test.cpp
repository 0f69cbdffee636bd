// The README's key tables and the key table the help panel draws are one
// list: same groups, keys and actions, in the same order.
#include "panels/KeyTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string group, keys, action;
    bool operator==(const Row& other) const {
        return group == other.group && keys == other.keys && action == other.action;
    }
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.group << " | " << row.keys << " | " << row.action;
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of every table in the README's "Keys and mouse" section; a table
// belongs to the line ending in ':' above it.
std::vector<Row> readmeRows() {
    std::ifstream file(std::string(QUORVEL_SOURCE_DIR) + "/README.md");
    std::vector<Row> rows;
    std::string line, group;
    bool inSection = false, header = false;
    while (std::getline(file, line)) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## Keys and mouse";
            continue;
        }
        if (!inSection) continue;
        if (line.rfind("|", 0) != 0) {
            if (!line.empty() && line.back() == ':') group = line.substr(0, line.size() - 1);
            header = true;
            continue;
        }
        if (line.rfind("|---", 0) == 0) continue;
        std::vector<std::string> cells;
        std::stringstream cellStream(line.substr(1));
        std::string cell;
        while (std::getline(cellStream, cell, '|')) cells.push_back(trim(cell));
        if (header) {
            header = false;  // "| Key | Action |"
            continue;
        }
        if (cells.size() >= 2) rows.push_back({group, cells[0], cells[1]});
    }
    return rows;
}

TEST(KeyTable, TheReadmeTablesListTheSameKeysAndActionsInTheSameGroups) {
    const std::vector<Row> readme = readmeRows();
    std::vector<Row> table;
    for (size_t i = 0; i < keyTableSize; ++i)
        table.push_back({keyTable[i].group, keyTable[i].keys, keyTable[i].action});
    ASSERT_FALSE(readme.empty()) << "no key tables found in README.md";
    const size_t n = std::max(readme.size(), table.size());
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        ASSERT_LT(i, readme.size()) << "only in the key table: " << table[i];
        ASSERT_LT(i, table.size()) << "only in the README: " << readme[i];
        EXPECT_EQ(readme[i], table[i]);
    }
}

// Every key the help promises is in the table, among them the panels' own.
TEST(KeyTable, NamesThePanelKeysAndEveryDebugKey) {
    const char* const expected[] = {"F1", "F2", "Esc", "F4", "v", "h", "p", "w, c, C, L, N", "i, s", "+ / -", "="};
    for (const char* keys : expected) {
        SCOPED_TRACE(keys);
        bool found = false;
        for (size_t i = 0; i < keyTableSize; ++i) found |= std::string(keyTable[i].keys) == keys;
        EXPECT_TRUE(found);
    }
}

}  // namespace

// Reading the hand-written documents (README, manual pages, scripts) for the tests that hold
// them to the tables they describe.
#pragma once

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace doctext {

inline std::string fileText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file of the source tree, by its path inside it.
inline std::string sourceFile(const std::string &path) {
    return fileText(std::string(KQ57_SOURCE_DIR) + "/" + path);
}

inline std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

inline void replaceAll(std::string *s, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = s->find(from, at)) != std::string::npos; at += to.size())
        s->replace(at, from.size(), to);
}

// One roff line as read: font macros give their arguments run together (.BR a , is "a,").
inline std::string roffText(const std::string &line) {
    std::string text = line;
    bool joined = line.rfind(".BR ", 0) == 0 || line.rfind(".IB ", 0) == 0 ||
                  line.rfind(".BI ", 0) == 0 || line.rfind(".RB ", 0) == 0;
    if (joined) {
        text = line.substr(4);
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    } else if (line.rfind(".B ", 0) == 0 || line.rfind(".I ", 0) == 0) {
        text = line.substr(3);
    } else if (!line.empty() && line[0] == '.') {
        return "";
    }
    replaceAll(&text, "\\-", "-");
    replaceAll(&text, "\\(aq", "'");
    return text;
}

// A manual page's section (".SH NAME" up to the next .SH), one line as read per line.
inline std::vector<std::string> roffSection(const std::string &page, const std::string &name) {
    std::vector<std::string> lines;
    size_t at = page.find(".SH " + name + "\n");
    if (at == std::string::npos) return lines;
    std::istringstream in(page.substr(at));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line.rfind(".SH", 0) != 0) lines.push_back(roffText(line));
    return lines;
}

// The cells of a Markdown table's rows: the table whose header line is header, after from.
inline std::vector<std::vector<std::string>>
markdownRows(const std::string &text, const std::string &header, const std::string &from = "") {
    std::vector<std::vector<std::string>> rows;
    size_t at = text.find(header, from.empty() ? 0 : text.find(from));
    if (at == std::string::npos) return rows;
    std::istringstream in(text.substr(at));
    std::string line;
    std::getline(in, line);
    std::getline(in, line); // |---|---|
    while (std::getline(in, line) && line.rfind("| ", 0) == 0) {
        std::vector<std::string> cells;
        size_t start = 2;
        for (size_t bar; (bar = line.find(" |", start)) != std::string::npos; start = bar + 3)
            cells.push_back(line.substr(start, bar - start));
        rows.push_back(cells);
    }
    return rows;
}

} // namespace doctext
